// Win32 implementation of the platform seam. Paths arrive as UTF-8 and every call takes their full
// UTF-16 form, so no name depends on the code page; files are opened with share mode 0, so no
// other handle can open them.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/file.h"
#include "platform/hook_points.h"
#include "platform/transfer_loops.h"
#include "platform/win32/file_replacement.h"
#include "platform/win32/opened_file.h"
#include "platform/win32/win32_error.h"

namespace {

using Op = IoError::Operation;

IoError LastError(Op operation, const std::string& path) {
  return IoErrorOfWin32(GetLastError(), operation, path);
}

HANDLE Handle(const DiskFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

std::wstring Wide(const std::string& path) { return FromUtf8(path); }

CalendarTime CalendarOf(const SYSTEMTIME& time) {
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace

std::string PathFromAnsi(const std::string& ansi) { return ToUtf8(FromAnsi(ansi)); }

namespace {

DWORD DispositionOf(OpenMode mode) {
  switch (mode) {
    case OpenMode::CreateIfMissing:
      return OPEN_ALWAYS;
    case OpenMode::CreateNew:
    case OpenMode::NewRemovedOnClose:
      return CREATE_NEW;
    case OpenMode::Emptied:
    case OpenMode::RemovedOnClose:
      return CREATE_ALWAYS;
    case OpenMode::MustExist:
    case OpenMode::Replaceable:
    case OpenMode::ReadShared:
      break;
  }
  return OPEN_EXISTING;
}

}  // namespace

IoError FileOpen(const std::string& path, OpenMode mode, DiskFile& file) {
  FileClose(file);
  const std::wstring name = Wide(path);
  const bool fresh = mode == OpenMode::RemovedOnClose;
  const bool marked = fresh || mode == OpenMode::NewRemovedOnClose;
  const bool created = mode == OpenMode::CreateNew || mode == OpenMode::Emptied || marked;
  const DWORD disposition = DispositionOf(mode);
  // Delete sharing lets ReplaceFileW move the held file aside; reading and writing stay shut out.
  const DWORD share = mode == OpenMode::Replaceable  ? FILE_SHARE_DELETE
                      : mode == OpenMode::ReadShared ? FILE_SHARE_READ
                                                     : 0;
  // CREATE_ALWAYS refuses a hidden or system file unless the new one is created so too.
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (fresh) {
    const DWORD former = GetFileAttributesW(name.c_str());
    if (former != INVALID_FILE_ATTRIBUTES &&
        (former & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
      attributes = former & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
  }
  bool readOnly = mode == OpenMode::ReadShared;
  const DWORD access =
      readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE | (marked ? DELETE : 0);
  HANDLE handle = CreateFileW(name.c_str(), access, share, nullptr, disposition,
                              readOnly ? 0 : attributes, nullptr);
  // A file this open would create is never opened read-only instead.
  if (handle == INVALID_HANDLE_VALUE && !created && !readOnly &&
      GetLastError() == ERROR_ACCESS_DENIED) {
    readOnly = true;
    handle = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return TakeOpenedFile(handle, path, marked, readOnly, file);
}

void FileClose(DiskFile& file) {
  if (!file.IsOpen()) return;
  CloseHandle(Handle(file));
  file = DiskFile{};
}

int64_t FileLength(const DiskFile& file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(file), &size)) return -1;
  return size.QuadPart;
}

IoError FileSeek(DiskFile& file, int64_t position) {
  if (position < 0) return IoError(IoError::Other, Op::Seek, file.path);
  LARGE_INTEGER to{};
  to.QuadPart = position;
  return SetFilePointerEx(Handle(file), to, nullptr, FILE_BEGIN) ? IoError::None
                                                                 : LastError(Op::Seek, file.path);
}

// ReadFile and WriteFile move at most 4 GiB less one byte in one call; a gigabyte at a time stays
// well inside that.
constexpr size_t kMostInOneCall = size_t(1) << 30;

int64_t ReadStartOf(const DiskFile& file) {
  LARGE_INTEGER at{};
  return SetFilePointerEx(Handle(file), LARGE_INTEGER{}, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

IoError FileRead(DiskFile& file, void* buffer, size_t size, size_t* got) {
  return ReadUntilDone(file, buffer, size, got, [&](uint8_t* at, size_t want, size_t* n) {
    DWORD read = 0;
    const BOOL ok =
        ReadFile(Handle(file), at, DWORD(std::min(want, kMostInOneCall)), &read, nullptr);
    *n = ok ? read : 0;
    return ok ? IoError::None : LastError(Op::Read, file.path);
  });
}

IoError FileWrite(DiskFile& file, const void* buffer, size_t size) {
  return WriteUntilDone(file.path, buffer, size, [&](const uint8_t* at, size_t want, size_t* n) {
    DWORD written = 0;
    const BOOL ok =
        WriteFile(Handle(file), at, DWORD(std::min(want, kMostInOneCall)), &written, nullptr);
    *n = ok ? written : 0;
    return ok ? IoError::None : LastError(Op::Write, file.path);
  });
}

IoError FileSetEnd(DiskFile& file) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Cut, file.path);
  return SetEndOfFile(Handle(file)) ? IoError::None : LastError(Op::Cut, file.path);
}

IoError FileRemoveOnClose(DiskFile& file, bool removed) {
  return MarkRemovedOnClose(Handle(file), removed) ? IoError::None : LastError(Op::Mark, file.path);
}

IoError FileFlush(DiskFile& file) {
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Flush, file.path);
  return FlushFileBuffers(Handle(file)) ? IoError::None : LastError(Op::Flush, file.path);
}

IoError FileEntryOf(const std::string& path, FileEntry& entry) {
  // FindFirstFileW takes "*" and "?" as wildcards: such a name would report the entry of some
  // other file.
  if (path.find_first_of("*?") != std::string::npos) {
    return IoError(IoError::NotFound, Op::Query, path);
  }
  const std::wstring name = Wide(path);
  // The attributes by name are one query, where a directory search opens the folder; the few
  // files that refuse that query (held open in a way that forbids it) are found by the search.
  WIN32_FILE_ATTRIBUTE_DATA found{};
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &found)) {
    if (GetLastError() != ERROR_SHARING_VIOLATION) return LastError(Op::Query, path);
    WIN32_FIND_DATAW listed{};
    HANDLE search = FindFirstFileW(name.c_str(), &listed);
    if (search == INVALID_HANDLE_VALUE) return LastError(Op::Query, path);
    FindClose(search);
    found.dwFileAttributes = listed.dwFileAttributes;
    found.ftLastWriteTime = listed.ftLastWriteTime;
    found.nFileSizeHigh = listed.nFileSizeHigh;
    found.nFileSizeLow = listed.nFileSizeLow;
  }
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return IoError(IoError::AccessDenied, Op::Query, path);
  }
  entry.size = (static_cast<int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  if (const CalendarTime* fixed = HookFixedFileTime()) {
    entry.lastWrite = *fixed;
    return IoError::None;
  }
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&found.ftLastWriteTime, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  entry.lastWrite = CalendarOf(local);
  return IoError::None;
}

CalendarTime LocalClock() {
  if (const CalendarTime* fixed = HookFixedClock()) return *fixed;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return CalendarOf(now);
}

namespace {

int64_t TicksOf(const FILETIME& time) {
  return int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

int64_t SystemClockTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return TicksOf(now);
}

std::optional<int64_t> TicksOfLocalTime(const CalendarTime& local) {
  SYSTEMTIME time{};
  time.wYear = WORD(local.year);
  time.wMonth = WORD(local.month);
  time.wDay = WORD(local.day);
  time.wHour = WORD(local.hour);
  time.wMinute = WORD(local.minute);
  time.wSecond = WORD(local.second);
  SYSTEMTIME utc{};
  FILETIME result{};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &time, &utc) ||
      !SystemTimeToFileTime(&utc, &result)) {
    return std::nullopt;
  }
  return TicksOf(result);
}

IoError FileSetLastWriteTime(DiskFile& file, int64_t ticks) {
  FILETIME time{};
  time.dwLowDateTime = DWORD(uint64_t(ticks));
  time.dwHighDateTime = DWORD(uint64_t(ticks) >> 32);
  return SetFileTime(Handle(file), nullptr, nullptr, &time) ? IoError::None
                                                            : LastError(Op::Write, file.path);
}

std::optional<DiskEntryFacts> DiskEntryFactsOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  DiskEntryFacts facts;
  facts.attributes = data.dwFileAttributes;
  facts.size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts.created = TicksOf(data.ftCreationTime);
  facts.lastWrite = TicksOf(data.ftLastWriteTime);
  return facts;
}

IoError SetDiskFileAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(Wide(path).c_str(), attributes) ? IoError::None
                                                            : LastError(Op::Write, path);
}

bool IsExistingFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

DiskEntryKind DiskEntryKindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return DiskEntryKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DiskEntryKind::Folder;
  constexpr DWORD kVolumeLabel = 0x08;
  return (attributes & kVolumeLabel) ? DiskEntryKind::Other : DiskEntryKind::File;
}

IoError RemoveDiskFile(const std::string& path) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Remove, path);
  return DeleteFileW(Wide(path).c_str()) ? IoError::None : LastError(Op::Remove, path);
}

namespace {

// The test hooks around a replacement of `to` made by one of the calls of file_replacement.h.
template <typename Replacement>
IoError HookedReplacement(const std::string& to, const Replacement& replace) {
  HookBeforeReplace();
  if (HookIoStopped()) return IoError(IoError::Other, Op::Replace, to);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Replace, to);
  const IoError error = replace();
  if (error == IoError::None) HookAfterReplace();
  return error;
}

}  // namespace

IoError ReplaceDiskFile(const std::string& from, const std::string& to) {
  return HookedReplacement(to, [&] { return ReplaceByRename(Wide(from), Wide(to)); });
}

IoError ReplaceHeldDiskFile(const std::string& from, const std::string& to,
                            const std::string& aside, HeldFormerFile former) {
  return HookedReplacement(to, [&] {
    // A test can make the replacement fail half way, with the held file moved aside.
    if (HookReplaceHalfWay()) {
      MoveFileExW(Wide(to).c_str(), Wide(aside).c_str(), 0);
      return IoError(IoError::Other, Op::MoveBack, aside);
    }
    return ReplaceHeld(Wide(from), Wide(to), Wide(aside), former == HeldFormerFile::Kept);
  });
}

IoError ReplaceDiskFileKeepingIdentity(const std::string& from, const std::string& to) {
  return HookedReplacement(to, [&] { return ReplaceKeepingIdentity(Wide(from), Wide(to)); });
}

IoError MoveDiskFileToFreeName(const std::string& from, const std::string& to) {
  return HookedReplacement(to, [&] { return MoveToFreeName(Wide(from), Wide(to)); });
}

const char kPathSeparator = '\\';

IoError CreateDiskFolder(const std::string& path) {
  return CreateDirectoryW(Wide(path).c_str(), nullptr) ? IoError::None : LastError(Op::Open, path);
}

bool DiskNameTaken(const std::string& path) {
  HANDLE probe = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  const DWORD code = GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

IoError ProbeFileCreation(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Op::Open, path);
  CloseHandle(file);
  return IoError::None;
}

std::string RunningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return ToUtf8(path);
    }
    path.resize(path.size() * 2);
  }
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

void PauseMilliseconds(int milliseconds) { Sleep(DWORD(milliseconds)); }

namespace {

// What the thread that copies and the caller's thread share: how far the system says the copy is
// (total stays -1 where it says nothing), and the caller's stop, which the system reads both by
// the progress routine's answer and by the cancel flag.
struct CopyRelay {
  std::atomic<int64_t> done{0}, total{-1};
  std::atomic<bool> stop{false};
  BOOL cancel = FALSE;  // CopyFileExW's own flag; set with InterlockedExchange
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
};

DWORD CALLBACK RelayCopyProgress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER,
                                 LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
  CopyRelay& relay = *static_cast<CopyRelay*>(data);
  relay.total = total.QuadPart;
  relay.done = done.QuadPart;
  return relay.stop ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

// The size of the file at path as its directory entry says, without opening it; 0 when unknown.
int64_t EntrySize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// CopyFileExW on a thread of its own while this thread tells progress how far it is every 50 ms:
// the caller's window keeps answering, and its Cancel is heard, even where the system calls no
// progress routine while it copies (Wine does not; then how far it is comes from the sizes of the
// two files). A stop reaches the system through the routine and the cancel flag, and where it
// reads neither, it takes effect at the copy's end: the result is ERROR_REQUEST_ABORTED either way.
DWORD CopyTellingProgress(const std::wstring& source, const std::wstring& target, DWORD flags,
                          const CopyProgress& progress) {
  CopyRelay relay;
  DWORD code = ERROR_SUCCESS;
  std::thread copier([&] {
    HookBeforeCopy();
    if (!CopyFileExW(source.c_str(), target.c_str(), RelayCopyProgress, &relay, &relay.cancel,
                     flags)) {
      code = GetLastError();
    }
    const std::lock_guard<std::mutex> hold(relay.lock);
    relay.finished = true;
    relay.ended.notify_one();
  });
  const int64_t sourceSize = EntrySize(source);
  for (bool finished = false; !finished;) {
    const int64_t total = relay.total;
    const bool stop = total >= 0 ? progress(relay.done, total)
                                 : progress(std::min(EntrySize(target), sourceSize), sourceSize);
    if (stop && !relay.stop.exchange(true)) {
      InterlockedExchange(reinterpret_cast<volatile LONG*>(&relay.cancel), TRUE);
    }
    std::unique_lock<std::mutex> hold(relay.lock);
    finished = relay.ended.wait_for(hold, std::chrono::milliseconds(50),
                                    [&relay] { return relay.finished; });
  }
  copier.join();
  return relay.stop ? ERROR_REQUEST_ABORTED : code;
}

}  // namespace

IoError CopyDiskFile(const std::string& from, const std::string& to, const CopyProgress& progress) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Copy, to);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Copy, to);
  const std::wstring source = Wide(from), target = Wide(to);
  // Unbuffered, so that the copy is on the disk, not in the cache, when the call returns.
  constexpr DWORD kFlags = COPY_FILE_NO_BUFFERING;
  DWORD code = ERROR_SUCCESS;
  if (progress) {
    code = CopyTellingProgress(source, target, kFlags, progress);
  } else if (!CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr, kFlags)) {
    code = GetLastError();
  }
  if (code == ERROR_SUCCESS) return IoError::None;
  // A copy that progress stopped, or that failed part way (a full disk), must not stay behind
  // under the target's name; the removal is best effort, the copy's own cause is what counts.
  if (code == ERROR_REQUEST_ABORTED) {
    DeleteFileW(target.c_str());
    return IoError(IoError::Cancelled, Op::Copy, to);
  }
  const IoError error = IoErrorOfWin32(code, Op::Copy, code == ERROR_FILE_NOT_FOUND ? from : to);
  if (error != IoError::NotFound) DeleteFileW(target.c_str());
  return error;
}
