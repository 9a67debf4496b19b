// In-memory implementation of the platform seam (see memory_disk.h for the disk's rules). A handle
// is an index into the table of open files; each open file keeps its own position.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <vector>

#include "platform/file.h"
#include "platform/hook_points.h"
#include "platform/memory/memory_disk.h"

namespace {

struct MemoryFile {
  std::string bytes;
  bool open = false;
  time_t lastWrite = 0;
};

// file points into Disk::files or Disk::replacedButOpen. Both containers keep their elements in
// place while others come and go, so the pointer holds until that entry itself is erased.
struct OpenFile {
  MemoryFile* file = nullptr;  // nullptr: a free slot
  int64_t position = 0;
};

struct Disk {
  std::map<std::string, MemoryFile> files;
  std::list<MemoryFile> replacedButOpen;  // files replaced while held; gone when closed
  std::vector<OpenFile> handles;
  int64_t capacity = 0;
  // Files in replacedButOpen still count here until FileClose drops them. The sum can exceed
  // capacity after PutMemoryFile, which does not check it.
  int64_t used = 0;  // bytes of all files together
};

Disk& TheDisk() {
  static Disk disk;
  return disk;
}

MemoryFile* Find(const std::string& path) {
  auto found = TheDisk().files.find(path);
  return found == TheDisk().files.end() ? nullptr : &found->second;
}

// The open file behind a handle, or nullptr when the handle is not open (the disk was reset).
OpenFile* Slot(const DiskFile& file) {
  std::vector<OpenFile>& handles = TheDisk().handles;
  if (file.handle < 0 || size_t(file.handle) >= handles.size()) return nullptr;
  OpenFile* slot = &handles[size_t(file.handle)];
  return slot->file ? slot : nullptr;
}

// A change of length must move used by the same difference, or LargestSize miscounts the free
// space: growing from 40 bytes to 50 adds 10, cutting to 0 subtracts 40. Growth is filled with
// zero bytes. The capacity is not checked here; FileWrite and FileSetEnd do that beforehand.
void SetSize(MemoryFile& file, int64_t size) {
  TheDisk().used += size - int64_t(file.bytes.size());
  file.bytes.resize(size_t(size));
  file.lastWrite = std::time(nullptr);
}

// The largest size the file can grow to in what is left of the capacity.
int64_t LargestSize(const MemoryFile& file) {
  const Disk& disk = TheDisk();
  // The file's own bytes are already counted, so the floor of 0 lets them be overwritten even when
  // used is above capacity. With capacity 100, used 90 and a file of 40 bytes the result is 50.
  return int64_t(file.bytes.size()) + std::max<int64_t>(disk.capacity - disk.used, 0);
}

CalendarTime CalendarOf(time_t seconds) {
  const tm local = *std::localtime(&seconds);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

void ResetMemoryDisk(int64_t capacity) {
  Disk& disk = TheDisk();
  disk.files.clear();
  disk.replacedButOpen.clear();
  disk.handles.clear();
  disk.capacity = capacity;
  disk.used = 0;
}

void SetMemoryDiskFreeSpace(int64_t bytes) { TheDisk().capacity = TheDisk().used + bytes; }

void PutMemoryFile(const std::string& path, std::string bytes) {
  MemoryFile& file = TheDisk().files[path];
  // Emptying first takes the old bytes out of used and sets lastWrite. The new length is added by
  // hand because the string is moved in, not resized.
  SetSize(file, 0);
  TheDisk().used += int64_t(bytes.size());
  file.bytes = std::move(bytes);
}

const std::string* MemoryFileBytes(const std::string& path) {
  const MemoryFile* file = Find(path);
  return file ? &file->bytes : nullptr;
}

// PathFromAnsi of platform/file.h: paths on this disk are plain names, so record text names the
// file whose path is the same bytes.
std::string PathFromAnsi(const std::string& ansi) { return ansi; }

IoError FileOpen(const std::string& path, OpenMode mode, DiskFile& file) {
  // A DiskFile that still holds a file is closed first; otherwise its slot would stay taken and
  // that file could not be opened again.
  FileClose(file);
  MemoryFile* found = Find(path);
  if (!found) {
    if (mode == OpenMode::MustExist || mode == OpenMode::Replaceable) return IoError::NotFound;
    found = &TheDisk().files[path];
    found->lastWrite = std::time(nullptr);
  }
  if (found->open) {
    HookOpenRefused();
    return IoError::SharingViolation;
  }
  std::vector<OpenFile>& handles = TheDisk().handles;
  auto slot = std::find_if(handles.begin(), handles.end(),
                           [](const OpenFile& open) { return open.file == nullptr; });
  // The table grows only when no slot is free. The iterator comes from insert because growing the
  // vector can invalidate the old ones.
  if (slot == handles.end()) slot = handles.insert(handles.end(), OpenFile{});
  *slot = {found, 0};
  found->open = true;
  file.handle = slot - handles.begin();
  file.readOnly = false;
  return IoError::None;
}

void FileClose(DiskFile& file) {
  if (OpenFile* slot = Slot(file)) {
    slot->file->open = false;
    std::list<MemoryFile>& replaced = TheDisk().replacedButOpen;
    for (auto held = replaced.begin(); held != replaced.end(); ++held) {
      // A replaced file has no name any more, so it is recognised by its address. Its bytes stop
      // counting only now.
      if (&*held != slot->file) continue;
      TheDisk().used -= int64_t(held->bytes.size());
      replaced.erase(held);
      break;
    }
    *slot = OpenFile{};
  }
  file = DiskFile{};
}

int64_t FileLength(const DiskFile& file) {
  const OpenFile* slot = Slot(file);
  return slot ? int64_t(slot->file->bytes.size()) : -1;
}

IoError FileSeek(DiskFile& file, int64_t position) {
  OpenFile* slot = Slot(file);
  if (!slot || position < 0) return IoError::Other;
  slot->position = position;
  return IoError::None;
}

IoError FileRead(DiskFile& file, void* buffer, size_t size, size_t* got) {
  OpenFile* slot = Slot(file);
  size_t done = 0;
  const HookRead hook = HookThisRead();
  const size_t wanted = hook == HookRead::Short ? size / 2 : size;
  if (slot && hook != HookRead::Fail) {
    const std::string& bytes = slot->file->bytes;
    // The clamp turns a position past the end into 0 bytes. In a 10-byte file at position 8, a
    // request for 4 gives done = 2; the memset below zeroes the other 2 and the result is still
    // None.
    done =
        size_t(std::clamp<int64_t>(int64_t(bytes.size()) - slot->position, 0, int64_t(wanted)));
    if (done > 0) std::memcpy(buffer, bytes.data() + slot->position, done);
    slot->position += int64_t(done);
  }
  std::memset(static_cast<uint8_t*>(buffer) + done, 0, size - done);
  if (got) *got = done;
  return slot && hook != HookRead::Fail ? IoError::None : IoError::Other;
}

IoError FileWrite(DiskFile& file, const void* buffer, size_t size) {
  if (HookFailThisWrite()) return IoError::DiskFull;
  OpenFile* slot = Slot(file);
  if (!slot) return IoError::Other;
  MemoryFile& target = *slot->file;
  // A full disk takes what fits, like a real one, and reports the rest.
  const int64_t end = std::min(slot->position + int64_t(size), LargestSize(target));
  // With capacity 100, used 90 and a 40-byte file, writing 20 bytes at position 35 ends at min(55,
  // 50) = 50: 15 bytes go in, the position becomes 50 and DiskFull is returned. This line handles
  // the case where not even one byte fits.
  if (end <= slot->position) return size == 0 ? IoError::None : IoError::DiskFull;
  // A position past the old end leaves a gap, which SetSize fills with zeros and adds to used.
  // Overwriting inside the file leaves its length alone.
  if (end > int64_t(target.bytes.size())) SetSize(target, end);
  std::memcpy(&target.bytes[size_t(slot->position)], buffer, size_t(end - slot->position));
  target.lastWrite = std::time(nullptr);
  const bool whole = end == slot->position + int64_t(size);
  slot->position = end;
  return whole ? IoError::None : IoError::DiskFull;
}

IoError FileSetEnd(DiskFile& file) {
  OpenFile* slot = Slot(file);
  if (!slot) return IoError::Other;
  // Cutting passes this test at any position up to the present length, since LargestSize is never
  // below that; only an extension can meet the capacity.
  if (slot->position > LargestSize(*slot->file)) return IoError::DiskFull;
  SetSize(*slot->file, slot->position);
  return IoError::None;
}

IoError FileFlush(DiskFile& file) {
  if (HookFailThisWrite()) return IoError::DiskFull;
  return Slot(file) ? IoError::None : IoError::Other;
}

IoError FileEntryOf(const std::string& path, FileEntry& entry) {
  const MemoryFile* file = Find(path);
  if (!file) return IoError::NotFound;
  entry.size = int64_t(file->bytes.size());
  const CalendarTime* fixed = HookFixedFileTime();
  entry.lastWrite = fixed ? *fixed : CalendarOf(file->lastWrite);
  return IoError::None;
}

CalendarTime LocalClock() {
  if (const CalendarTime* fixed = HookFixedClock()) return *fixed;
  return CalendarOf(std::time(nullptr));
}

bool IsExistingFile(const std::string& path) { return Find(path) != nullptr; }

IoError RemoveDiskFile(const std::string& path) {
  MemoryFile* file = Find(path);
  if (!file) return IoError::NotFound;
  if (file->open) return IoError::SharingViolation;
  TheDisk().used -= int64_t(file->bytes.size());
  TheDisk().files.erase(path);
  return IoError::None;
}

IoError ReplaceDiskFile(const std::string& from, const std::string& to) {
  HookBeforeReplace();
  MemoryFile* file = Find(from);
  if (!file) return IoError::NotFound;
  MemoryFile* target = Find(to);
  if (file->open || (target && target->open)) return IoError::SharingViolation;
  // A file put in its own place must stop here: the erase below would remove it and leave extract
  // nothing to move.
  if (target == file) return IoError::None;
  if (target) {
    TheDisk().used -= int64_t(target->bytes.size());
    TheDisk().files.erase(to);
  }
  // The node gets its new key without its bytes being copied. insert does not overwrite an
  // existing key, so the target's entry has to be gone by now.
  auto node = TheDisk().files.extract(from);
  node.key() = to;
  TheDisk().files.insert(std::move(node));
  HookAfterReplace();
  return IoError::None;
}

IoError ReplaceHeldDiskFile(const std::string& from, const std::string& to, const std::string&) {
  HookBeforeReplace();
  MemoryFile* file = Find(from);
  MemoryFile* target = Find(to);
  if (!file) return IoError::NotFound;
  if (file->open) return IoError::SharingViolation;
  if (HookFailThisWrite()) return IoError::DiskFull;
  if (target == file) return IoError::None;
  if (target) {
    // The holder keeps the former file, under no name, until it closes it.
    Disk& disk = TheDisk();
    disk.replacedButOpen.push_back(std::move(*target));
    // The move gave the former file a new address, so the holder's slot must follow it before the
    // erase destroys the old entry. used stays as it is, because the bytes count until FileClose.
    for (OpenFile& slot : disk.handles) {
      if (slot.file == target) slot.file = &disk.replacedButOpen.back();
    }
    disk.files.erase(to);
  }
  auto node = TheDisk().files.extract(from);
  node.key() = to;
  TheDisk().files.insert(std::move(node));
  HookAfterReplace();
  return IoError::None;
}

void PauseMilliseconds(int) {}

IoError CopyDiskFile(const std::string& from, const std::string& to, const CopyProgress& progress) {
  // Both files are held open for the copy, so an open one (or a copy onto itself) is refused as on
  // a real disk. A copy that fails part way is removed again, as the real layers do.
  DiskFile source, target;
  IoError error = FileOpen(from, OpenMode::MustExist, source);
  if (error == IoError::None) error = FileOpen(to, OpenMode::CreateIfMissing, target);
  if (error == IoError::None) {
    // CreateIfMissing keeps the bytes of an existing target, so a longer old file would otherwise
    // leave its tail behind the copy.
    SetSize(*Slot(target)->file, 0);
    const std::string& bytes = Slot(source)->file->bytes;
    constexpr size_t kCopyChunk = 1 << 16;
    // 150,000 bytes go in chunks of 65,536, 65,536 and 18,928, and progress is told 65,536,
    // 131,072 and 150,000. Returning true after the last chunk still fails the copy.
    for (size_t at = 0; at < bytes.size() && error == IoError::None; at += kCopyChunk) {
      const size_t size = std::min(kCopyChunk, bytes.size() - at);
      error = FileWrite(target, bytes.data() + at, size);
      if (error == IoError::None && progress &&
          progress(int64_t(at + size), int64_t(bytes.size()))) {
        error = IoError::Other;
      }
    }
  }
  // Noted before FileClose clears the handle. It is false when the target could not be opened, as
  // in a copy onto itself, so that file is not removed. Both closes come before RemoveDiskFile
  // because it refuses an open file.
  const bool targetWritten = target.IsOpen();
  FileClose(target);
  FileClose(source);
  if (error != IoError::None && targetWritten) RemoveDiskFile(to);
  return error;
}
