// The operating-system seam of the database engine: disk files opened without sharing, file
// times as local calendar fields, the local clock and the few file-system calls the engine needs.
// One implementation is linked in (win32/ or posix/); nothing here knows about records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

// Why a platform call failed, kept with its cause: the kind of failure (what callers decide by),
// the operation that failed, on which path, and the system's own code (Win32 GetLastError(),
// POSIX errno; 0 when this layer itself found the failure). Win32 and POSIX codes are mapped to a
// kind in one place each. A kind converts to an IoError and an IoError compares with a kind, so
// `return IoError::DiskFull;` and `error == IoError::NotFound` say what they always said; the
// cause is filled in where the failure is met. [[nodiscard]]: a dropped result is a warning.
struct [[nodiscard]] IoError {
  enum Kind {
    None,
    NotFound,          // the file or its folder does not exist
    SharingViolation,  // another handle holds the file
    AccessDenied,      // read-only file, no rights, or a folder
    DiskFull,
    Link,           // the name is a link to another file or folder: a write would change that one
    AlreadyExists,  // a create-new open (or a move to a free name) found the name taken
    Cancelled,  // the caller's progress asked to stop there: no failure, and never reported as one
    StoredCopyChanged,  // a database record no longer matches its seal (database/record_seal.h)
    Other,
  };
  enum class Operation {
    Unknown,
    Open,
    Read,
    Write,
    Seek,
    Cut,  // FileSetEnd
    Flush,
    Query,  // the directory entry, the length
    Remove,
    Replace,   // a rename that gives one file the name of another
    MoveBack,  // putting a file back under its name after a replacement failed half way
    Copy,
    Mark,  // setting or clearing a file's removal on close
  };

  Kind kind = None;
  Operation operation = Operation::Unknown;
  std::string path;         // UTF-8, as handed to this layer (empty when not known)
  uint32_t systemCode = 0;  // GetLastError() or errno; 0 when none

  IoError() = default;
  IoError(Kind kind) : kind(kind) {}  // implicit: a kind is a result
  IoError(Kind kind, Operation operation, std::string path, uint32_t systemCode = 0)
      : kind(kind), operation(operation), path(std::move(path)), systemCode(systemCode) {}

  friend bool operator==(const IoError& error, Kind kind) { return error.kind == kind; }
  friend bool operator==(Kind kind, const IoError& error) { return error.kind == kind; }
  friend bool operator!=(const IoError& error, Kind kind) { return error.kind != kind; }
  friend bool operator!=(Kind kind, const IoError& error) { return error.kind != kind; }
};

// Text for a user message ("held open by another program", "disk full", ...): the kind alone.
const char* IoErrorText(IoError::Kind kind);
inline const char* IoErrorText(const IoError& error) { return IoErrorText(error.kind); }

// The whole cause, for a report with room for it and for developers' tools: the kind's text, then
// the operation, the path and the system code as far as they are known ("disk full (write,
// C:\data\x.bin, system code 112)").
std::string IoErrorDescription(const IoError& error);
std::ostream& operator<<(std::ostream& out, const IoError& error);  // IoErrorDescription

// Paths. Every path handed to this layer is UTF-8 text, whatever the system's code page: the
// Win32 implementation converts it to UTF-16 and opens the file by that full name, so a folder or
// file with any name the file system holds can be used; POSIX passes the bytes on unchanged.
// On Win32, text that is not UTF-8 names no file (NotFound).
//
// The database file's text fields are not paths of this form: they hold ANSI bytes (the system's
// ANSI code page). PathFromAnsi gives the path that such text names (Win32: through UTF-16 to
// UTF-8; POSIX: the bytes unchanged); a file named by a record's OriginalPath is opened by it.
std::string PathFromAnsi(const std::string& ansi);

// An open disk file.
struct DiskFile {
  intptr_t handle = -1;
  bool readOnly = false;  // true when read-write access was refused and the read-only retry won
  std::string path;       // as opened, for the cause of a failed read or write
  bool IsOpen() const { return handle != -1; }
};

enum class OpenMode {
  CreateIfMissing,  // read-write, created empty when missing; read-only retry when refused
  MustExist,        // read-write on an existing file; read-only retry when refused
  CreateNew,        // read-write on a file created by this open; fails when the name exists
  Replaceable,      // as MustExist, but the file may be replaced by ReplaceHeldDiskFile while this
                    // handle holds it; no other handle can read or write it meanwhile
  ReadShared,       // read-only on an existing file that other handles may read meanwhile (Win32
                    // FILE_SHARE_READ, POSIX a shared lock); none can write it
  Emptied,          // read-write on a file created empty, replacing any file of that name (a
                    // hidden or system one is refused, as Win32's CREATE_ALWAYS does)
  NewRemovedOnClose,  // CreateNew, and the new file removed again when its handle closes until
                      // FileRemoveOnClose(file, false); when the mark cannot be set the new file
                      // is removed again and the open fails with the operation Mark
  RemovedOnClose,     // read-write on a new, empty file that replaces any file of that name (a
                      // hidden or system one too, never a read-only one), removed again when its
                      // handle closes until FileRemoveOnClose(file, false): a write that fails, and
                      // on Win32 a process killed while it writes, leaves no part of it. When the
                      // mark cannot be set the new file is removed again and the open fails.
};

// Opens path without sharing: no other handle, in this or another process, can open it until
// FileClose. On failure the file stays closed and the cause is returned.
IoError FileOpen(const std::string& path, OpenMode mode, DiskFile& file);
void FileClose(DiskFile& file);

// Length in bytes, or -1 when it cannot be read.
int64_t FileLength(const DiskFile& file);
IoError FileSeek(DiskFile& file, int64_t position);

// Reads up to size bytes at the current position; *got receives the number actually read and the
// rest of buffer[0, size) is set to zero (a read past the end of the file is not an error, and
// neither is a short read: the caller compares *got with what the file's length promises).
IoError FileRead(DiskFile& file, void* buffer, size_t size, size_t* got);

// Writes all size bytes at the current position (a short write is reported as DiskFull).
IoError FileWrite(DiskFile& file, const void* buffer, size_t size);

// Cuts or extends the file so that it ends at the current position.
IoError FileSetEnd(DiskFile& file);

// Forces the written bytes to the disk.
IoError FileFlush(DiskFile& file);

// Puts the removal mark of an OpenMode::RemovedOnClose file on again (removed) or takes it off:
// the file then goes (or stays) when its handle closes. On Win32 any handle with delete access
// can be marked; a kill closes the handle too, so a file written while marked never outlives a
// write that did not finish. Fails where the file system cannot do it.
IoError FileRemoveOnClose(DiskFile& file, bool removed);

// A point in local time, as calendar fields.
struct CalendarTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The directory entry of exactly this file (hidden, system and read-only files included): its size
// and its last-write time converted to local time with that date's time-zone rules.
struct FileEntry {
  int64_t size = 0;
  CalendarTime lastWrite;
};
IoError FileEntryOf(const std::string& path, FileEntry& entry);

// The local clock.
CalendarTime LocalClock();

// File times as the file system keeps them: 100-nanosecond ticks since 1601-01-01 UTC (the value
// of a Win32 FILETIME), so that times of files and of the clock compare on every platform.
// The system clock now, in those ticks.
int64_t SystemClockTicks();
// A local calendar time in those ticks, converted to UTC with the time-zone rules of that date
// (daylight saving or not, as on that day of the year); nothing when the system cannot convert it.
std::optional<int64_t> TicksOfLocalTime(const CalendarTime& local);
// Gives the open file this last-write time (ticks as above).
IoError FileSetLastWriteTime(DiskFile& file, int64_t ticks);

// A directory entry's attributes, with the values Win32 gives them. POSIX knows read-only (no
// write permission), folders and links; the in-memory disk keeps what is set.
namespace disk_attribute {
constexpr uint32_t kReadOnly = 0x1;              // FILE_ATTRIBUTE_READONLY
constexpr uint32_t kHidden = 0x2;                // FILE_ATTRIBUTE_HIDDEN
constexpr uint32_t kSystem = 0x4;                // FILE_ATTRIBUTE_SYSTEM
constexpr uint32_t kFolder = 0x10;               // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kArchive = 0x20;              // FILE_ATTRIBUTE_ARCHIVE
constexpr uint32_t kNormal = 0x80;               // FILE_ATTRIBUTE_NORMAL: none of the others
constexpr uint32_t kLink = 0x400;                // FILE_ATTRIBUTE_REPARSE_POINT
constexpr uint32_t kNotContentIndexed = 0x2000;  // FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
}  // namespace disk_attribute

// What the file system says of an entry without opening it (Win32: GetFileAttributesExW).
struct DiskEntryFacts {
  uint32_t attributes = 0;  // disk_attribute bits
  int64_t size = 0;
  int64_t created = 0;    // creation time in file time ticks (POSIX: the last status change)
  int64_t lastWrite = 0;  // last-write time in file time ticks
};
// Nothing when there is no such entry or it cannot be looked at.
std::optional<DiskEntryFacts> DiskEntryFactsOf(const std::string& path);
// Sets the entry's attributes (SetFileAttributesW; POSIX: the read-only mark alone).
IoError SetDiskFileAttributes(const std::string& path, uint32_t attributes);

// File-system calls. Each returns None when it did what it says.
bool IsExistingFile(const std::string& path);
// What the file system holds under path, asked without opening anything (Win32: its attributes;
// POSIX: stat). Other is an entry that is neither a file nor a folder as the system reports it (a
// volume label on Win32; a device, pipe or socket on POSIX). Hidden and system files are files.
enum class DiskEntryKind { Missing, File, Folder, Other };
DiskEntryKind DiskEntryKindOf(const std::string& path);
IoError RemoveDiskFile(const std::string& path);
// The two replacements the engine needs; on Win32 both are variants of the one mechanism of
// platform/win32/file_replacement.h, which the Windows code uses directly.
// Puts the file `from` in the place of `to` in one step, replacing `to` when it exists, and makes
// the change durable before returning (MoveFileExW with MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH; rename and a flush of the folder on POSIX). On failure `to` is as it was.
IoError ReplaceDiskFile(const std::string& from, const std::string& to);
// What becomes of the former file of a held replacement (ReplaceHeldDiskFile).
enum class HeldFormerFile {
  Removed,  // its name goes (Win32: `aside` is deleted at once; POSIX: a rename replaces it)
  Kept,     // it stays under `aside`, which must be free: a file there is never replaced, and
            // the replacement then fails with `to` as it was
};
// Puts the file `from` in the place of `to` while `to` is held open by this process through a
// handle opened with OpenMode::Replaceable (and by no other), so that no other handle can open
// `to` between the holder's last read and the replacement. The holder keeps the former file
// until it closes the handle. The former file is moved to `aside` first and `from` then takes the
// name `to` (Win32: ReplaceFileW; POSIX, for a Kept former file: two renames, neither replacing),
// so that for a moment `to` is missing and `aside` is the held file; former says whether `aside`
// is removed then or stays. Durable like ReplaceDiskFile where the platform allows. On failure
// `to` is as it was, with one exception that only a two-step replacement can meet: when the
// former file was moved to `aside` and `from` could not follow, and then the former file could
// not be moved back either, the result's operation is MoveBack: `to` is then missing, the former
// file is `aside` and `from` is as it was.
IoError ReplaceHeldDiskFile(const std::string& from, const std::string& to,
                            const std::string& aside, HeldFormerFile former);
// As ReplaceDiskFile, and an existing `to` keeps what makes it that file: on Win32 its creation
// time and security (ReplaceKeepingIdentity of platform/win32/file_replacement.h); elsewhere the
// same as ReplaceDiskFile. On failure `to` is as it was.
IoError ReplaceDiskFileKeepingIdentity(const std::string& from, const std::string& to);
// `from` takes the name `to`, which must be free: a file that took that name meanwhile is left
// alone and the move fails. Durable like ReplaceDiskFile.
IoError MoveDiskFileToFreeName(const std::string& from, const std::string& to);

// The folder separator that this platform's paths use ('\\' on Win32, '/' on POSIX and the
// in-memory disk); paths the program makes take it.
extern const char kPathSeparator;

// Creates the folder (its parent must exist). AlreadyExists is not told apart: the caller asks
// DiskEntryKindOf first.
IoError CreateDiskFolder(const std::string& path);

// Whether the name path is taken, so that a file cannot be created under it, whatever entry shows
// there: Win32 creates it new, removed on close (so that under Wine a link that leads nowhere,
// which shows no entry, counts as taken); POSIX asks lstat.
bool DiskNameTaken(const std::string& path);

// Whether a file can be made at path: creates it (replacing a file of that name) as a temporary
// file removed as soon as it closes, even when the process dies first, and closes it again
// (Win32: FILE_FLAG_DELETE_ON_CLOSE; POSIX: removed at once). On failure the cause is returned.
IoError ProbeFileCreation(const std::string& path);

// Full path of the running program's executable (Win32: GetModuleFileNameW; POSIX:
// /proc/self/exe; the in-memory disk: "/program/quillbay", a name on no disk), and this
// process's id.
std::string RunningProgramPath();
uint32_t CurrentProcessId();

// Waits about this many milliseconds (for polling a file that another process holds).
void PauseMilliseconds(int milliseconds);

// Told how far a long copy is (done of total bytes) as it goes; returning true stops it there.
using CopyProgress = std::function<bool(int64_t done, int64_t total)>;

// Copies `from` to `to` (overwriting it) and flushes the copy to the disk. A copy that fails part
// way, or that progress stops (Cancelled), is removed again, so no partial file is left under the
// target's name. progress is told on the calling thread as the copy goes on; on Win32 once at
// its start and then at least every 50 ms whether or not the system reports how far it is, so a
// window that it keeps answering never waits for a whole copy.
IoError CopyDiskFile(const std::string& from, const std::string& to,
                     const CopyProgress& progress = nullptr);
