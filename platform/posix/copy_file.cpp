// POSIX implementation of platform/copy_file.h: the copy is opened as OpenMode::RemovedOnClose
// (removed by FileClose until kept: a killed process leaves it, as every such file here) and
// takes the source's permission bits and modification time when it is kept.
#include "platform/copy_file.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

IoError FromErrno(IoError::Operation operation, const std::string& path) {
  const int code = errno;
  const IoError::Kind kind = code == ENOENT || code == ENOTDIR ? IoError::NotFound
                             : code == EACCES || code == EPERM ? IoError::AccessDenied
                                                               : IoError::Other;
  return IoError(kind, operation, path, uint32_t(code));
}

constexpr int64_t kNanoseconds = 1000000000;

}  // namespace

IoError CopiedFromSourceOf(const std::string& source, CopiedFromSource& taken) {
  struct stat info {};
  if (stat(source.c_str(), &info) != 0) return FromErrno(IoError::Operation::Query, source);
  taken.attributes = uint32_t(info.st_mode & 07777);
  taken.lastWrite = int64_t(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
  return IoError::None;
}

IoError CreateCopyFile(const std::string& path, const CopiedFromSource&, DiskFile& copy) {
  return FileOpen(path, OpenMode::RemovedOnClose, copy);
}

IoError KeepCopyFile(DiskFile& copy, const CopiedFromSource& source) {
  if (const IoError flushed = FileFlush(copy); flushed != IoError::None) return flushed;
  const int fd = static_cast<int>(copy.handle);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {time_t(source.lastWrite / kNanoseconds), long(source.lastWrite % kNanoseconds)}};
  if (futimens(fd, times) != 0 || fchmod(fd, mode_t(source.attributes)) != 0) {
    return FromErrno(IoError::Operation::Write, copy.path);
  }
  return FileRemoveOnClose(copy, false);
}
