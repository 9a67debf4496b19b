#include "commands/disk_files.h"

#include <iterator>
#include <string>
#include <vector>

#include "commands/own_files.h"
#include "commands/write_journal.h"
#include "database/own_file_names.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "platform/path_parts.h"
#include "platform/whole_file_write.h"
#include "state/ansi_text.h"

namespace {

// The longest name of one folder entry.
constexpr size_t kNameLengthMax = 255;

}  // namespace

void DeleteFilePermanently(const std::wstring& path) {
  if (!FileExists(path)) return;
  // Hidden and system files are never deleted permanently; a failed delete is ignored.
  const std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(ToUtf8(path));
  if (!facts || (facts->attributes & (disk_attribute::kHidden | disk_attribute::kSystem))) return;
  (void)RemoveDiskFile(ToUtf8(path));
}

namespace {

// A missing target written under its own name: created new and marked to be removed on close
// until it is complete, so the content is written with one name looked up, where a temporary
// beside the target costs three (the target's, the temporary's, the rename's). Nothing when the
// name is taken or the file cannot be created or marked that way (the caller then writes beside
// the target, which finds out why); otherwise the outcome. The create and the mark are two calls:
// a kill between them leaves an empty file under the target's name, which the journal entry
// written before the create lets the next start remove; the kept entry once the file is complete
// says that it is no leftover. A power cut while the content is written can leave part of it (the
// record it came from is still in the database).
std::optional<IoError> WriteNewFile(const std::wstring& full, const ContentWriter& write,
                                    const WriteSteps& steps) {
  const std::string target = ToUtf8(LongPathForm(full));
  JournalNewFile(full);
  DiskFile file;
  if (const IoError opened = FileOpen(target, OpenMode::NewRemovedOnClose, file);
      opened != IoError::None) {
    // A file that holds the name is not this write's; after a mark that failed, the file the
    // caller then moves there is complete.
    JournalKept(full);
    if (opened == IoError::AlreadyExists) {
      // A name that is taken but shows no file is a link that leads nowhere (so Wine reports it).
      return DiskEntryFactsOf(target) ? std::nullopt : std::optional<IoError>(IoError::Link);
    }
    if (opened == IoError::AccessDenied || opened.operation == IoError::Operation::Mark) {
      return std::nullopt;
    }
    return opened;
  }
  IoError error = write(file);
  if (error == IoError::None && steps.flushNewFile) error = FileFlush(file);
  if (error == IoError::None && steps.complete) error = steps.complete(file);
  if (error == IoError::None) error = FileRemoveOnClose(file, false);
  if (error == IoError::None) JournalKept(full);
  FileClose(file);  // still marked after a failure: the file goes with its handle
  return error;
}

// The content written to a temporary beside the target, flushed, which then takes its name.
IoError WriteBeside(const std::wstring& full, const ContentWriter& write, const WriteSteps& steps) {
  const std::string target = ToUtf8(LongPathForm(full));
  const std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(target);
  const bool exists = facts.has_value();
  if (exists) {
    if (OwnFileAtFullPath(full, true) != OwnFile::None) return IoError::AccessDenied;
    if (steps.existing == ExistingTarget::Refuse) return IoError::AccessDenied;
    if (facts->attributes & (disk_attribute::kFolder | disk_attribute::kReadOnly)) {
      return IoError::AccessDenied;
    }
    if (IsLinkAt(full)) return IoError::Link;
    // One that another program holds open is refused before anything is written, as an in-place
    // write would be.
    DiskFile probe;
    IoError held = FileOpen(target, OpenMode::MustExist, probe);
    if (held == IoError::None && probe.readOnly) held = IoError::AccessDenied;
    FileClose(probe);
    if (held != IoError::None) return held;
  } else if (DiskNameTaken(target)) {
    return IoError::Link;
  }

  // A file that already has the temporary's name is never touched: it may be a user's that merely
  // ends the same way, one another running copy is writing, or one a power cut left unjournaled.
  // The next free name is taken instead.
  WholeFileSteps whole;
  whole.write = write;
  whole.complete = steps.complete;
  std::wstring temporaryName;
  whole.beforeReplace = [&](const std::string& temporary) {
    IoError error = steps.completeByName ? steps.completeByName(temporaryName) : IoError::None;
    if (error == IoError::None && exists) {
      // Best effort, as before: the content is whole either way.
      (void)SetDiskFileAttributes(
          temporary, facts->attributes & (disk_attribute::kHidden | disk_attribute::kSystem |
                                          disk_attribute::kArchive));
    }
    return error;
  };
  whole.replacement = exists ? TargetReplacement::KeepingIdentity : TargetReplacement::ToFreeName;
  constexpr int kTemporaryNames = 10;
  IoError error = IoError::AccessDenied;
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    temporaryName = TemporaryNameFor(full, attempt);
    const std::string temporary = ToUtf8(LongPathForm(temporaryName));
    // A kill from here until the temporary has taken the target's name leaves it: the next start
    // removes it by this entry.
    JournalTemporary(temporaryName);
    bool created = false;
    error = WriteWholeThenReplace(target, temporary, whole, &created);
    if (created) return error;
    const bool taken = DiskEntryFactsOf(temporary).has_value();
    JournalKept(temporaryName);  // the file there is not this write's
    if (!taken) return error;
  }
  return error;
}

}  // namespace

IoError WriteDiskFile(const std::wstring& path, const ContentWriter& write,
                      const WriteSteps& steps) {
  const std::wstring full = FullPathOf(path);
  // A stream cannot be written beside its file and take its place.
  if (full.find(L':', NameStartOfPath(full)) != std::wstring::npos) {
    return IoError::AccessDenied;
  }
  // By name first: a file that would be created under one of the program's own names in its
  // folder. An existing target that is one of them under another name (a link) is found by its
  // identity once it is known to exist.
  if (OwnFileAtFullPath(full, false) != OwnFile::None) return IoError::AccessDenied;
  if (!steps.completeByName) {
    if (const std::optional<IoError> written = WriteNewFile(full, write, steps)) {
      return *written;
    }
  }
  return WriteBeside(full, write, steps);
}

IoError WriteContentFile(const std::wstring& path, int32_t id, const CopyProgress& progress) {
  // The writer finds the record; its header then tells the completion the file's date.
  FileHeader found;
  WriteSteps steps;
  steps.complete = [&found](DiskFile& written) {
    return GiveStoredFileDate(written, found.FileDate());
  };
  return WriteDiskFile(
      path, [&](DiskFile& target) { return WriteContentToFile(id, target, progress, &found); },
      steps);
}

IoError GiveStoredFileDate(DiskFile& written, const std::string& fileDate) {
  const std::optional<int64_t> lastWrite = StoredFileTime(fileDate);
  if (!lastWrite) return IoError::None;
  return FileSetLastWriteTime(written, *lastWrite);
}

std::optional<int64_t> StoredFileTime(const std::string& fileDate) {
  // "YYYY-MM-DD  hh:mm:ss": the date-and-time text of the format, exactly.
  constexpr char kPattern[] = "dddd-dd-dd  dd:dd:dd";
  constexpr size_t kLength = sizeof kPattern - 1;
  if (fileDate.size() != kLength) return std::nullopt;
  for (size_t i = 0; i < kLength; ++i) {
    const bool digit = fileDate[i] >= '0' && fileDate[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : fileDate[i] != kPattern[i]) return std::nullopt;
  }
  const auto number = [&](size_t at, size_t digits) {
    return std::stoi(fileDate.substr(at, digits));
  };
  CalendarTime local;
  local.year = number(0, 4);
  local.month = number(5, 2);
  local.day = number(8, 2);
  local.hour = number(12, 2);
  local.minute = number(15, 2);
  local.second = number(18, 2);
  const bool leapYear = (local.year % 4 == 0 && local.year % 100 != 0) || local.year % 400 == 0;
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (local.year < 1601 || local.month < 1 || local.month > 12 || local.day < 1 ||
      local.day > kDaysInMonth[local.month - 1] + (local.month == 2 && leapYear ? 1 : 0) ||
      local.hour > 23 || local.minute > 59 || local.second > 59) {
    return std::nullopt;
  }
  // The conversion from local time is the inverse of the one storing made.
  return TicksOfLocalTime(local);
}

std::wstring TemporaryNameFor(const std::wstring& path, int attempt) {
  const std::wstring full = FullPathOf(path);
  const std::wstring folder = FolderOfPath(full);
  std::wstring name = NameOfPath(full);
  const std::wstring suffix = own_names::Wide(own_names::kPartSuffix) +
                              (attempt == 0 ? std::wstring() : L"-" + std::to_wstring(attempt + 1));
  // A name has at most 255 characters; a long one is cut to leave room for the suffix.
  if (name.size() + suffix.size() > kNameLengthMax) name.resize(kNameLengthMax - suffix.size());
  return folder + name + suffix;
}
