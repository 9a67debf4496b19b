// The read and write loops that each implementation of the file seam runs around its own system
// call, so that every platform moves all the bytes asked for (or says why not) and the test hooks
// step in at the same places. No system call is made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file.h"
#include "platform/hook_points.h"

// FileRead's loop: readSome(at, want, &n) reads up to want bytes of file into at and sets n (0 at
// the end of the file). Reads until size bytes or the end; the rest of buffer is zeroed.
template <typename ReadSome>
IoError ReadUntilDone(const DiskFile& file, void* buffer, size_t size, size_t* got,
                      const ReadSome& readSome) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  IoError error = IoError::None;
  const HookRead hook = HookThisRead(file, size);
  const size_t wanted = hook == HookRead::Short ? size / 2 : size;
  if (hook == HookRead::Fail) error = IoError(IoError::Other, IoError::Operation::Read, file.path);
  while (error == IoError::None && done < wanted) {
    size_t n = 0;
    error = readSome(bytes + done, wanted - done, &n);
    if (n == 0) break;
    done += n;
  }
  std::memset(bytes + done, 0, size - done);
  if (got) *got = done;
  return error;
}

// FileWrite's loop: writeSome(at, want, &n) writes up to want bytes from at and sets n. A write
// that moves nothing is a full disk. path is the file's, for the cause of a failure the hooks make.
template <typename WriteSome>
IoError WriteUntilDone(const std::string& path, const void* buffer, size_t size,
                       const WriteSome& writeSome) {
  const auto full = [&path] { return IoError(IoError::DiskFull, IoError::Operation::Write, path); };
  if (HookFailThisWrite()) return full();
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (size_t done = 0; done < size;) {
    size_t n = 0;
    if (IoError error = writeSome(bytes + done, size - done, &n); error != IoError::None) {
      return error;
    }
    if (n == 0) return full();
    done += n;
  }
  return IoError::None;
}
