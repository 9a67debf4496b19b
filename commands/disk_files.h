// Small operations on ordinary disk files shared by the file commands: the permanent removal, the
// content write (whole, beside its target first, never over the program's own files, with the
// stored date) and the folder listing. The path rules they follow are in platform/disk_paths.h,
// included for the callers. Portable: every call goes through the platform layer (the Recycle Bin
// is the window's, behind CommandFiles of commands/command_host.h). No state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_paths.h"
#include "platform/file.h"
#include "platform/folder_listing.h"
#include "state/file_existence.h"

// Permanently deletes an existing file that is neither hidden nor system.
void DeleteFilePermanently(const std::wstring& path);

// Writes a disk file's whole content through write, which is given a new, empty file open for
// writing and must write the content into it (leaving it open). The target is never seen part
// written, and a kill at any moment leaves it as it was, or complete; what a kill leaves beside it
// is named in this process's write journal first (commands/write_journal.h), so that the next
// start removes it:
// - A missing target is created under its own name, marked to be removed when its handle closes
//   while the content is written (so a kill, a failure or a Cancel leaves no file), and kept when
//   it is complete. A file that takes the name first is left alone. A kill between the create and
//   the mark leaves the target empty, until the next start removes it.
// - An existing target (or a file system that cannot mark a file that way, or steps that open the
//   file by name) gets the content in TemporaryNameFor(path) beside it, flushed, which then takes
//   the target's name in one step: a missing target by a rename that never replaces, an existing
//   one by ReplaceKeepingIdentity, which keeps the target's creation time and security; its
//   hidden and system marks are kept too. A kill leaves at worst that temporary. One that a power
//   cut left unjournaled is removed by the next write of that target.
// Any failure leaves the target exactly as it was and no temporary. Refused before anything is
// written (AccessDenied): one of the program's own files (OwnFileAt), a stream ("name:stream"), a
// folder, a read-only target, an existing one when existing is Refuse; and one held open
// elsewhere (its cause). A link at the target's name (IsLinkAt, or a link that leads nowhere) is
// refused with Link: the file it leads to is never changed, and the link stays. A missing folder
// gives NotFound. Works in folders of any length the file system takes (long path forms). Returns
// the first failure.
using ContentWriter = std::function<IoError(DiskFile& target)>;
// Run on the complete file through its open handle (its times), before it counts as written.
using WriteCompletion = std::function<IoError(DiskFile& written)>;
// Run on the complete, closed file by its temporary name, before it takes the target's name (a
// mark of origin in a stream of the file).
using NamedCompletion = std::function<IoError(const std::wstring& written)>;
enum class ExistingTarget { Replace, Refuse };
struct WriteSteps {
  WriteCompletion complete;
  NamedCompletion completeByName;  // given: a missing target is written beside it too
  ExistingTarget existing = ExistingTarget::Replace;
  // A new file is flushed before it counts as written (one written beside its target always is):
  // for content whose record is about to be marked deleted.
  bool flushNewFile = false;
};
IoError WriteDiskFile(const std::wstring& path, const ContentWriter& write,
                      const WriteSteps& steps = WriteSteps());

// WriteDiskFile with the content of record id (found by a walk of the database file), given the
// record's FileDate as its last-write time (GiveStoredFileDate); progress as for WriteContentTo,
// whose stop is a failure like any other.
IoError WriteContentFile(const std::wstring& path, int32_t id,
                         const CopyProgress& progress = nullptr);

// For a WriteCompletion of content that came from a record: the written file gets fileDate, that
// record's FileDate, as its last-write time (StoredFileTime). A FileDate that does not read as a
// date leaves the time of writing; that is no failure.
IoError GiveStoredFileDate(DiskFile& written, const std::string& fileDate);

// FileDate text ("2024-03-05  14:07:09", local time) as a file time in ticks (TicksOfLocalTime of
// platform/file.h): converted to UTC with the time-zone rules for that date (daylight saving or
// not, as on that day of the year), the inverse of the conversion storing made when it read the
// file's time. Nothing when the text is not such a date.
std::optional<int64_t> StoredFileTime(const std::string& fileDate);

// Where WriteDiskFile writes the content of path before it takes that name: in the same folder,
// the target's name followed by own_names::kPartSuffix (the name cut so that it stays a valid
// name); when a file has that name already, attempt 1, 2, ... give "<name>.quillbay-part-2", "-3".
std::wstring TemporaryNameFor(const std::wstring& path, int attempt = 0);
