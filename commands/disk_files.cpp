#include "commands/disk_files.h"

#include <shellapi.h>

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
#include "platform/win32/scoped_handles.h"
#include "platform/win32/win32_error.h"
#include "state/ansi_text.h"
#include "state/settings.h"

namespace {

IoError LastWin32Error() { return IoErrorOfWin32(GetLastError()); }

// The longest name of one folder entry.
constexpr size_t kNameLengthMax = 255;

}  // namespace

BOOL DeleteToRecycleBin(const std::wstring& path) {
  // SHFileOperationW keeps undo information (and so uses the Recycle Bin) only for fully
  // qualified paths. pFrom is a list ended by two NULs; the buffer is the usual 260 characters,
  // and longer for a longer path, because cutting the path would name a different file.
  std::wstring full = FullPathOf(path);
  std::vector<wchar_t> from(full.size() + 2 > MAX_PATH ? full.size() + 2 : MAX_PATH, L'\0');
  full.copy(from.data(), full.size());

  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = from.data();
  request.pTo = nullptr;
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  SHFileOperationW(&request);
  return request.fAnyOperationsAborted;
}

void DeleteFilePermanently(const std::wstring& path) {
  if (!FileExists(path)) return;
  // Hidden and system files are never deleted permanently; a failed delete is ignored.
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return;
  DeleteFileW(path.c_str());
}

void RemoveFile(const std::wstring& path) {
  // Any value but 0 counts as on: a hand-edited flag never turns removals permanent.
  if (Settings.UseRecycleBin != 0) {
    DeleteToRecycleBin(path);
  } else {
    DeleteFilePermanently(path);
  }
}

namespace {

HANDLE HandleOf(const DiskFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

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
  const std::wstring target = LongPathForm(full);
  JournalNewFile(full);
  HANDLE handle = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    JournalKept(full);  // a file that holds the name is not this write's
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
      // A name that is taken but shows no file is a link that leads nowhere (so Wine reports it).
      return GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES
                 ? std::optional<IoError>(IoError::Link)
                 : std::nullopt;
    }
    if (code == ERROR_ACCESS_DENIED) return std::nullopt;
    return IoErrorOfWin32(code);
  }
  DiskFile file;
  file.handle = reinterpret_cast<intptr_t>(handle);
  if (FileRemoveOnClose(file, true) != IoError::None) {
    FileClose(file);
    DeleteFileW(target.c_str());
    JournalKept(full);  // the file the caller then moves there is complete
    return std::nullopt;
  }
  IoError error = write(file);
  if (error == IoError::None && steps.flushNewFile) error = FileFlush(file);
  if (error == IoError::None && steps.complete) error = steps.complete(file);
  if (error == IoError::None) error = FileRemoveOnClose(file, false);
  if (error == IoError::None) JournalKept(full);
  FileClose(file);  // still marked after a failure: the file goes with its handle
  return error;
}

// True when a name that shows no file is taken all the same: under Wine, a link that leads
// nowhere, which a rename to that name would replace. Found by creating the name, marked to go
// with its handle (a kill removes it too).
bool NameTakenUnseen(const std::wstring& target) {
  ScopedHandle probe(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  const DWORD code = probe.IsValid() ? ERROR_SUCCESS : GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// The content written to a temporary beside the target, flushed, which then takes its name.
IoError WriteBeside(const std::wstring& full, const ContentWriter& write, const WriteSteps& steps) {
  const std::wstring target = LongPathForm(full);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if (OwnFileAtFullPath(full, true) != OwnFile::None) return IoError::AccessDenied;
    if (steps.existing == ExistingTarget::Refuse) return IoError::AccessDenied;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return IoError::AccessDenied;
    }
    if (IsLinkAt(full)) return IoError::Link;
    // One that another program holds open is refused before anything is written, as an in-place
    // write would be.
    ScopedHandle probe(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.IsValid()) return LastWin32Error();
  } else if (NameTakenUnseen(target)) {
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
      SetFileAttributesW(
          FromUtf8(temporary).c_str(),
          attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    }
    return error;
  };
  whole.replacement = exists ? TargetReplacement::KeepingIdentity : TargetReplacement::ToFreeName;
  constexpr int kTemporaryNames = 10;
  IoError error = IoError::AccessDenied;
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    temporaryName = TemporaryNameFor(full, attempt);
    const std::wstring temporary = LongPathForm(temporaryName);
    // A kill from here until the temporary has taken the target's name leaves it: the next start
    // removes it by this entry.
    JournalTemporary(temporaryName);
    bool created = false;
    error = WriteWholeThenReplace(ToUtf8(target), ToUtf8(temporary), whole, &created);
    if (created) return error;
    const bool taken = GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES;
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
  const std::optional<FILETIME> lastWrite = StoredFileTime(fileDate);
  if (!lastWrite) return IoError::None;
  return SetFileTime(HandleOf(written), nullptr, nullptr, &*lastWrite) ? IoError::None
                                                                       : LastWin32Error();
}

std::optional<FILETIME> StoredFileTime(const std::string& fileDate) {
  // "YYYY-MM-DD  hh:mm:ss": the date-and-time text of the format, exactly.
  constexpr char kPattern[] = "dddd-dd-dd  dd:dd:dd";
  constexpr size_t kLength = sizeof kPattern - 1;
  if (fileDate.size() != kLength) return std::nullopt;
  for (size_t i = 0; i < kLength; ++i) {
    const bool digit = fileDate[i] >= '0' && fileDate[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : fileDate[i] != kPattern[i]) return std::nullopt;
  }
  const auto number = [&](size_t at, size_t digits) {
    return WORD(std::stoi(fileDate.substr(at, digits)));
  };
  SYSTEMTIME local{};
  local.wYear = number(0, 4);
  local.wMonth = number(5, 2);
  local.wDay = number(8, 2);
  local.wHour = number(12, 2);
  local.wMinute = number(15, 2);
  local.wSecond = number(18, 2);
  const bool leapYear = (local.wYear % 4 == 0 && local.wYear % 100 != 0) || local.wYear % 400 == 0;
  constexpr WORD kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (local.wYear < 1601 || local.wMonth < 1 || local.wMonth > 12 || local.wDay < 1 ||
      local.wDay > kDaysInMonth[local.wMonth - 1] + (local.wMonth == 2 && leapYear ? 1 : 0) ||
      local.wHour > 23 || local.wMinute > 59 || local.wSecond > 59) {
    return std::nullopt;
  }
  // The conversion from local time is the inverse of the one storing made
  // (SystemTimeToTzSpecificLocalTime).
  SYSTEMTIME utc{};
  FILETIME result{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &result)) {
    return std::nullopt;
  }
  return result;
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
