// POSIX implementation of the platform seam, for the native build of the database core.
// "Without sharing" is an exclusive flock on the open file description, so a second open of the
// same file, in this process or another, is refused like a Windows sharing violation.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include "platform/file.h"
#include "platform/hook_points.h"
#include "platform/posix/unix_time.h"
#include "platform/transfer_loops.h"

namespace {

using Op = IoError::Operation;

IoError::Kind KindOfErrno(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return IoError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return IoError::AccessDenied;
    case EWOULDBLOCK:
      return IoError::SharingViolation;
    case ENOSPC:
    case EDQUOT:
      return IoError::DiskFull;
    case EEXIST:
      return IoError::AlreadyExists;
    default:
      return IoError::Other;
  }
}

IoError FromErrno(int code, Op operation, const std::string& path) {
  return IoError(KindOfErrno(code), operation, path, uint32_t(code));
}

int Fd(const DiskFile& file) { return static_cast<int>(file.handle); }

// The files opened with OpenMode::RemovedOnClose, by descriptor: POSIX has no removal on close,
// so FileClose removes the name (a killed process leaves the file). The store's backup copies
// are opened, marked and closed on several threads at once: the table is used under its lock.
class MarkedFiles {
 public:
  void Add(int fd, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[fd] = {path, true};
  }
  // Before fd is closed: its name is removed when it is still marked, and fd leaves the table (a
  // descriptor is reused only once it is closed, so no other open can meet this entry).
  void Closing(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto marked = files_.find(fd);
    if (marked == files_.end()) return;
    if (marked->second.removed) unlink(marked->second.path.c_str());
    files_.erase(marked);
  }
  // False when fd was not opened marked.
  bool SetRemoved(int fd, bool removed) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto marked = files_.find(fd);
    if (marked == files_.end()) return false;
    marked->second.removed = removed;
    return true;
  }

 private:
  struct MarkedFile {
    std::string path;
    bool removed = true;
  };
  std::mutex mutex_;
  std::map<int, MarkedFile> files_;
};

MarkedFiles& RemovedOnClose() {
  static MarkedFiles marked;
  return marked;
}

CalendarTime CalendarOf(time_t seconds) {
  tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

// The native build has no code page: a path is the bytes it is given.
std::string PathFromAnsi(const std::string& ansi) { return ansi; }

IoError FileOpen(const std::string& path, OpenMode mode, DiskFile& file) {
  FileClose(file);
  const bool fresh = mode == OpenMode::RemovedOnClose;
  const bool marked = fresh || mode == OpenMode::NewRemovedOnClose;
  const bool emptied = fresh || mode == OpenMode::Emptied;
  const bool createdNew = mode == OpenMode::CreateNew || mode == OpenMode::NewRemovedOnClose;
  const int create = createdNew                                     ? O_CREAT | O_EXCL
                     : mode == OpenMode::CreateIfMissing || emptied ? O_CREAT
                                                                    : 0;
  const bool shared = mode == OpenMode::ReadShared;
  bool readOnly = shared;
  int fd = open(path.c_str(), (shared ? O_RDONLY : O_RDWR) | create | O_CLOEXEC, 0644);
  if (fd < 0 && !shared && !createdNew && !emptied &&
      (errno == EACCES || errno == EROFS || errno == EPERM)) {
    readOnly = true;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return FromErrno(errno, Op::Open, path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return IoError(IoError::AccessDenied, Op::Open, path);
  }
  if (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    const int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) HookOpenRefused();
    return FromErrno(code, Op::Open, path);
  }
  // Emptied only once it is this handle's alone.
  if (emptied && ftruncate(fd, 0) != 0) {
    const int code = errno;
    close(fd);
    return FromErrno(code, Op::Cut, path);
  }
  file.handle = fd;
  file.readOnly = readOnly;
  file.path = path;
  if (marked) RemovedOnClose().Add(fd, path);
  return IoError::None;
}

void FileClose(DiskFile& file) {
  if (!file.IsOpen()) return;
  RemovedOnClose().Closing(Fd(file));
  close(Fd(file));
  file = DiskFile{};
}

IoError FileRemoveOnClose(DiskFile& file, bool removed) {
  if (!RemovedOnClose().SetRemoved(Fd(file), removed)) {
    return IoError(IoError::Other, Op::Mark, file.path);
  }
  return IoError::None;
}

int64_t FileLength(const DiskFile& file) {
  struct stat info {};
  if (fstat(Fd(file), &info) != 0) return -1;
  return info.st_size;
}

IoError FileSeek(DiskFile& file, int64_t position) {
  if (position < 0) return IoError(IoError::Other, Op::Seek, file.path);
  return lseek(Fd(file), position, SEEK_SET) < 0 ? FromErrno(errno, Op::Seek, file.path)
                                                 : IoError::None;
}

int64_t ReadStartOf(const DiskFile& file) { return lseek(Fd(file), 0, SEEK_CUR); }

IoError FileRead(DiskFile& file, void* buffer, size_t size, size_t* got) {
  return ReadUntilDone(file, buffer, size, got, [&](uint8_t* at, size_t want, size_t* n) {
    ssize_t count = 0;
    do {
      count = read(Fd(file), at, want);
    } while (count < 0 && errno == EINTR);
    *n = count < 0 ? 0 : size_t(count);
    return count < 0 ? FromErrno(errno, Op::Read, file.path) : IoError::None;
  });
}

IoError FileWrite(DiskFile& file, const void* buffer, size_t size) {
  return WriteUntilDone(file.path, buffer, size, [&](const uint8_t* at, size_t want, size_t* n) {
    if (file.readOnly) return IoError(IoError::AccessDenied, Op::Write, file.path);
    ssize_t written = 0;
    do {
      written = write(Fd(file), at, want);
    } while (written < 0 && errno == EINTR);
    *n = written < 0 ? 0 : size_t(written);
    return written < 0 ? FromErrno(errno, Op::Write, file.path) : IoError::None;
  });
}

IoError FileSetEnd(DiskFile& file) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Cut, file.path);
  const off_t position = lseek(Fd(file), 0, SEEK_CUR);
  if (position < 0) return FromErrno(errno, Op::Cut, file.path);
  return ftruncate(Fd(file), position) != 0 ? FromErrno(errno, Op::Cut, file.path) : IoError::None;
}

IoError FileFlush(DiskFile& file) {
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Flush, file.path);
  return fsync(Fd(file)) != 0 ? FromErrno(errno, Op::Flush, file.path) : IoError::None;
}

IoError FileEntryOf(const std::string& path, FileEntry& entry) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FromErrno(errno, Op::Query, path);
  if (S_ISDIR(info.st_mode)) return IoError(IoError::AccessDenied, Op::Query, path);
  entry.size = info.st_size;
  const CalendarTime* fixed = HookFixedFileTime();
  entry.lastWrite = fixed ? *fixed : CalendarOf(info.st_mtime);
  return IoError::None;
}

CalendarTime LocalClock() {
  if (const CalendarTime* fixed = HookFixedClock()) return *fixed;
  return CalendarOf(time(nullptr));
}

namespace {

int64_t TicksOf(const timespec& time) { return unix_time::TicksOf(time.tv_sec, time.tv_nsec); }

}  // namespace

int64_t SystemClockTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return TicksOf(now);
}

std::optional<int64_t> TicksOfLocalTime(const CalendarTime& local) {
  const std::optional<int64_t> seconds = unix_time::SecondsOfLocalTime(local);
  if (!seconds) return std::nullopt;
  return unix_time::TicksOf(*seconds);
}

IoError FileSetLastWriteTime(DiskFile& file, int64_t ticks) {
  timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = time_t(unix_time::SecondsOf(ticks));
  times[1].tv_nsec = long(ticks % unix_time::kTicksPerSecond * 100);
  return futimens(Fd(file), times) != 0 ? FromErrno(errno, Op::Write, file.path) : IoError::None;
}

std::optional<DiskEntryFacts> DiskEntryFactsOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  DiskEntryFacts facts;
  if (S_ISLNK(info.st_mode)) {
    facts.attributes |= disk_attribute::kLink;
    struct stat target {};
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      facts.attributes |= disk_attribute::kFolder;
    }
  }
  if (S_ISDIR(info.st_mode)) facts.attributes |= disk_attribute::kFolder;
  if ((info.st_mode & 0222) == 0) facts.attributes |= disk_attribute::kReadOnly;
  if (facts.attributes == 0) facts.attributes = disk_attribute::kNormal;
  facts.size = info.st_size;
  facts.created = TicksOf(info.st_ctim);
  facts.lastWrite = TicksOf(info.st_mtim);
  return facts;
}

IoError SetDiskFileAttributes(const std::string& path, uint32_t attributes) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return FromErrno(errno, Op::Query, path);
  const mode_t mode = (attributes & disk_attribute::kReadOnly) ? info.st_mode & ~mode_t(0222)
                                                               : info.st_mode | S_IWUSR;
  return chmod(path.c_str(), mode & 07777) != 0 ? FromErrno(errno, Op::Write, path) : IoError::None;
}

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

DiskEntryKind DiskEntryKindOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return DiskEntryKind::Missing;
  if (S_ISDIR(info.st_mode)) return DiskEntryKind::Folder;
  return S_ISREG(info.st_mode) ? DiskEntryKind::File : DiskEntryKind::Other;
}

IoError RemoveDiskFile(const std::string& path) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Remove, path);
  return unlink(path.c_str()) != 0 ? FromErrno(errno, Op::Remove, path) : IoError::None;
}

namespace {

// Makes the names in the folder of `path` durable by a flush of that folder. POSIX paths have one
// separator, "/"; a "\\" is part of a name.
IoError FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno, Op::Flush, folder);
  const IoError error = fsync(fd) != 0 ? FromErrno(errno, Op::Flush, folder) : IoError::None;
  close(fd);
  return error;
}

// rename of `from` to `to`: replacing any file there, or only to a free name.
bool Rename(const std::string& from, const std::string& to, bool replacing) {
  return (replacing
              ? rename(from.c_str(), to.c_str())
              : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)) == 0;
}

// `from` takes the name `to` by rename (replacing: any file there; otherwise only a free name),
// made durable by a flush of the folder that holds the new name.
IoError RenameDurably(const std::string& from, const std::string& to, bool replacing) {
  HookBeforeReplace();
  if (HookIoStopped()) return IoError(IoError::Other, Op::Replace, to);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Replace, to);
  if (!Rename(from, to, replacing)) return FromErrno(errno, Op::Replace, to);
  const IoError error = FlushFolderOf(to);
  if (error == IoError::None) HookAfterReplace();
  return error;
}

// The held file `to` moves to the free name `aside`, then `from` takes the name `to`; when it
// cannot, the held file is moved back. Both names are made durable by one flush of the folder.
IoError RenameAsideThenInPlace(const std::string& from, const std::string& to,
                               const std::string& aside) {
  HookBeforeReplace();
  if (HookIoStopped()) return IoError(IoError::Other, Op::Replace, to);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Replace, to);
  if (!Rename(to, aside, false)) return FromErrno(errno, Op::Replace, to);
  if (HookReplaceHalfWay()) return IoError(IoError::Other, Op::MoveBack, aside);
  if (!Rename(from, to, false)) {
    const int code = errno;
    if (!Rename(aside, to, false)) return FromErrno(errno, Op::MoveBack, aside);
    return FromErrno(code, Op::Replace, to);
  }
  const IoError error = FlushFolderOf(to);
  if (error == IoError::None) HookAfterReplace();
  return error;
}

}  // namespace

IoError ReplaceDiskFile(const std::string& from, const std::string& to) {
  return RenameDurably(from, to, true);
}

// POSIX files have no creation time or Windows security to keep: the rename is the whole of it.
IoError ReplaceDiskFileKeepingIdentity(const std::string& from, const std::string& to) {
  return RenameDurably(from, to, true);
}

IoError MoveDiskFileToFreeName(const std::string& from, const std::string& to) {
  return RenameDurably(from, to, false);
}

// rename replaces the name in one step whatever holds the former file, so a former file that is
// not kept is not set aside (but for a test that makes the replacement fail as a two-step one
// can); a kept one is renamed aside first, as ReplaceFileW does, so that the holder's lock moves
// with it and the moment in between is seen as on Win32.
IoError ReplaceHeldDiskFile(const std::string& from, const std::string& to,
                            const std::string& aside, HeldFormerFile former) {
  if (former == HeldFormerFile::Kept) return RenameAsideThenInPlace(from, to, aside);
  if (HookReplaceHalfWay()) {
    rename(to.c_str(), aside.c_str());
    return IoError(IoError::Other, Op::MoveBack, aside);
  }
  return ReplaceDiskFile(from, to);
}

const char kPathSeparator = '/';

IoError CreateDiskFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 ? IoError::None : FromErrno(errno, Op::Open, path);
}

bool DiskNameTaken(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

IoError ProbeFileCreation(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return FromErrno(errno, Op::Open, path);
  unlink(path.c_str());
  close(fd);
  return IoError::None;
}

std::string RunningProgramPath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

uint32_t CurrentProcessId() { return uint32_t(getpid()); }

void PauseMilliseconds(int milliseconds) {
  // 1500 becomes 1 second and 500,000,000 nanoseconds, as the nanosecond field must stay below one
  // second. nanosleep stores the time left in the same struct, so after a signal the wait resumes
  // instead of starting over.
  timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

IoError CopyDiskFile(const std::string& from, const std::string& to, const CopyProgress& progress) {
  if (HookIoStopped()) return IoError(IoError::Other, Op::Copy, to);
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FromErrno(errno, Op::Copy, from);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const int code = errno;
    close(in);
    return FromErrno(code, Op::Copy, to);
  }
  IoError error = IoError::None;
  struct stat info {};
  const int64_t total = fstat(in, &info) == 0 ? int64_t(info.st_size) : 0;
  int64_t copied = 0;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = FromErrno(errno, Op::Copy, from);
      break;
    }
    if (HookFailThisWrite()) {
      error = IoError(IoError::DiskFull, Op::Copy, to);
      break;
    }
    if (const ssize_t written = write(out, chunk.data(), static_cast<size_t>(n)); written != n) {
      error =
          written < 0 ? FromErrno(errno, Op::Copy, to) : IoError(IoError::DiskFull, Op::Copy, to);
      break;
    }
    copied += n;
    if (progress && progress(copied, total)) {
      error = IoError(IoError::Cancelled, Op::Copy, to);
      break;
    }
  }
  if (error == IoError::None && HookFailThisWrite())
    error = IoError(IoError::DiskFull, Op::Copy, to);
  if (error == IoError::None && fsync(out) != 0) error = FromErrno(errno, Op::Copy, to);
  close(in);
  close(out);
  // A simulated crash leaves the partial copy, as a real one would. The removal is best effort:
  // the copy's own cause is what the caller is told.
  if (error != IoError::None && !HookIoStopped()) unlink(to.c_str());
  return error;
}
