// In-memory implementation of the platform seam (see memory_disk.h for the disk's rules). A file
// is kept apart from its name, as on a real disk, so that a power cut can give a name back its
// former file. A handle is an index into the table of open files; each keeps its own position.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/file.h"
#include "platform/hook_points.h"
#include "platform/memory/memory_disk.h"
#include "platform/posix/unix_time.h"

namespace {

// A write or cut not yet flushed: the length it left and, for a write, the whole sectors it
// touched as it left them (clipped at that length).
struct Unflushed {
  int64_t lengthAfter = 0;
  int64_t sectorsAt = 0;
  std::string sectors;
};

struct MemoryFile {
  std::string bytes;
  std::string durable;               // what a power cut keeps for sure: the bytes of the last flush
  std::vector<Unflushed> unflushed;  // in order
  bool open = false;
  bool removedOnClose = false;  // OpenMode::RemovedOnClose: the name goes when the handle closes
  bool named = false;           // a name of the folder is this file's now
  bool counted = false;         // its bytes count towards the capacity (named or open)
  time_t lastWrite = 0;
  int64_t created = 0;      // file time ticks
  uint32_t attributes = 0;  // disk_attribute bits as set (0: none set, a normal file)
};

using Names = std::map<std::string, std::shared_ptr<MemoryFile>>;

// file points into Disk::files or Disk::replacedButOpen. Both containers keep their elements in
// place while others come and go, so the pointer holds until that entry itself is erased.
struct OpenFile {
  MemoryFile* file = nullptr;  // nullptr: a free slot
  int64_t position = 0;
};

struct Disk {
  Names names;
  Names durableNames;              // as of the last flush or write-through replacement
  std::vector<Names> nameChanges;  // the names after each change since, in order
  std::vector<OpenFile> handles;
  std::vector<std::shared_ptr<MemoryFile>> heldUnnamed;  // replaced or removed while open
  int64_t capacity = 0;
  int64_t used = 0;  // bytes of all counted files together
  int64_t changes = 0;
  int64_t cutAfter = -1;  // changes made before the power goes off; < 0: no cut armed
  bool powerOff = false;
  uint32_t seed = 0;
};

using Op = IoError::Operation;

Disk& TheDisk() {
  static Disk disk;
  return disk;
}

// Every call of this file holds the disk's lock while it looks at the disk or changes it: the
// store's backup copies are written on threads of their own beside the store. Recursive, as calls
// make calls (an open closes the handle first; a replacement runs the test's hooks).
using DiskLock = std::lock_guard<std::recursive_mutex>;
DiskLock LockDisk() {
  static std::recursive_mutex mutex;
  return DiskLock(mutex);
}

MemoryFile* Find(const std::string& path) {
  auto found = TheDisk().names.find(path);
  return found == TheDisk().names.end() ? nullptr : found->second.get();
}

// Counts one change; false once the power is off (the change must then not be made).
bool PowerForChange() {
  Disk& disk = TheDisk();
  ++disk.changes;
  if (disk.cutAfter >= 0 && disk.changes > disk.cutAfter) disk.powerOff = true;
  return !disk.powerOff;
}

// The open file behind a handle, or nullptr when the handle is not open (the disk was reset).
OpenFile* Slot(const DiskFile& file) {
  std::vector<OpenFile>& handles = TheDisk().handles;
  if (file.handle < 0 || size_t(file.handle) >= handles.size()) return nullptr;
  OpenFile* slot = &handles[size_t(file.handle)];
  return slot->file ? slot : nullptr;
}

void SetSize(MemoryFile& file, int64_t size) {
  if (file.counted) TheDisk().used += size - int64_t(file.bytes.size());
  file.bytes.resize(size_t(size));
  file.lastWrite = std::time(nullptr);
}

// A file that lost its name counts towards the capacity until its last handle is closed.
void Uncount(MemoryFile& file) {
  if (file.named || file.open || !file.counted) return;
  TheDisk().used -= int64_t(file.bytes.size());
  file.counted = false;
}

// The largest size the file can grow to in what is left of the capacity.
int64_t LargestSize(const MemoryFile& file) {
  const Disk& disk = TheDisk();
  // The file's own bytes are already counted, so the floor of 0 lets them be overwritten even when
  // used is above capacity. With capacity 100, used 90 and a file of 40 bytes the result is 50.
  return int64_t(file.bytes.size()) + std::max<int64_t>(disk.capacity - disk.used, 0);
}

// Gives path the file (nullptr: removes the name), keeping the file it had while it is open.
void SetName(const std::string& path, std::shared_ptr<MemoryFile> file) {
  Disk& disk = TheDisk();
  auto former = disk.names.find(path);
  if (former != disk.names.end()) {
    std::shared_ptr<MemoryFile> held = former->second;
    disk.names.erase(former);
    held->named = false;
    if (held->open) disk.heldUnnamed.push_back(held);
    Uncount(*held);
  }
  if (!file) return;
  file->named = true;
  if (!file->counted) disk.used += int64_t(file->bytes.size());
  file->counted = true;
  disk.names[path] = std::move(file);
}

// A creation, removal or replacement is one step of the names, which a power cut may lose.
void NoteNameChange() { TheDisk().nameChanges.push_back(TheDisk().names); }

// A flush of any file writes the journal, and with it every name change made before.
void MakeNamesDurable() {
  Disk& disk = TheDisk();
  disk.durableNames = disk.names;
  disk.nameChanges.clear();
}

void MakeDurable(MemoryFile& file) {
  file.durable = file.bytes;
  file.unflushed.clear();
}

// Notes a write of [from, to) that has just been made.
void NoteWrite(MemoryFile& file, int64_t from, int64_t to) {
  const int64_t length = int64_t(file.bytes.size());
  const int64_t first = from / kMemoryDiskSector * kMemoryDiskSector;
  const int64_t last =
      std::min(length, (to + kMemoryDiskSector - 1) / kMemoryDiskSector * kMemoryDiskSector);
  file.unflushed.push_back({length, first, file.bytes.substr(size_t(first), size_t(last - first))});
}

// What a power cut leaves of the file (memory_disk.h): none, all or some of its unflushed
// changes.
std::string AfterPowerCut(const MemoryFile& file, std::mt19937& random) {
  enum Kept { None, All, Some };
  const Kept kept = Kept(random() % 3);
  const size_t count = file.unflushed.size();
  const size_t lengths = kept == None ? 0 : kept == All ? count : random() % (count + 1);
  std::string bytes = file.durable;
  for (size_t i = 0; i < count; ++i) {
    const Unflushed& change = file.unflushed[i];
    if (i < lengths) bytes.resize(size_t(change.lengthAfter));
    for (size_t at = 0; at < change.sectors.size(); at += size_t(kMemoryDiskSector)) {
      if (kept == None || (kept == Some && random() % 2 == 0)) continue;
      const int64_t start = change.sectorsAt + int64_t(at);
      const int64_t end = std::min({start + kMemoryDiskSector, int64_t(bytes.size()),
                                    change.sectorsAt + int64_t(change.sectors.size())});
      if (end > start) {
        std::memcpy(&bytes[size_t(start)], change.sectors.data() + at, size_t(end - start));
      }
    }
  }
  return bytes;
}

CalendarTime CalendarOf(time_t seconds) {
  const tm local = *std::localtime(&seconds);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace

void ResetMemoryDisk(int64_t capacity) {
  const DiskLock lock = LockDisk();
  TheDisk() = Disk{};
  TheDisk().capacity = capacity;
}

void SetMemoryDiskFreeSpace(int64_t bytes) {
  const DiskLock lock = LockDisk();
  TheDisk().capacity = TheDisk().used + bytes;
}

void PutMemoryFile(const std::string& path, std::string bytes) {
  const DiskLock lock = LockDisk();
  MemoryFile* file = Find(path);
  if (!file) {
    SetName(path, std::make_shared<MemoryFile>());
    file = Find(path);
  }
  SetSize(*file, 0);
  TheDisk().used += int64_t(bytes.size());
  file->bytes = std::move(bytes);
  MakeDurable(*file);
  MakeNamesDurable();
}

const std::string* MemoryFileBytes(const std::string& path) {
  const DiskLock lock = LockDisk();
  const MemoryFile* file = Find(path);
  return file ? &file->bytes : nullptr;
}

void PowerCutAt(int64_t changes, uint32_t seed) {
  const DiskLock lock = LockDisk();
  Disk& disk = TheDisk();
  disk.changes = 0;
  disk.cutAfter = changes;
  disk.seed = seed;
}

int64_t MemoryDiskChanges() {
  const DiskLock lock = LockDisk();
  return TheDisk().changes;
}
bool MemoryDiskPowerIsOff() {
  const DiskLock lock = LockDisk();
  return TheDisk().powerOff;
}

void RestartAfterPowerCut() {
  const DiskLock lock = LockDisk();
  Disk& disk = TheDisk();
  std::mt19937 random(disk.seed);
  const size_t count = disk.nameChanges.size();
  const size_t changes[] = {0, count, random() % (count + 1)};
  const size_t kept = changes[random() % 3];
  const Names& names = kept == 0 ? disk.durableNames : disk.nameChanges[kept - 1];
  Disk restarted;
  restarted.capacity = disk.capacity;
  for (const auto& [path, former] : names) {
    auto file = std::make_shared<MemoryFile>();
    file->bytes = file->durable = AfterPowerCut(*former, random);
    file->named = file->counted = true;
    file->lastWrite = former->lastWrite;
    file->created = former->created;
    file->attributes = former->attributes;
    restarted.used += int64_t(file->bytes.size());
    restarted.names[path] = std::move(file);
  }
  restarted.durableNames = restarted.names;
  disk = std::move(restarted);
}

// PathFromAnsi of platform/file.h: paths on this disk are plain names, so record text names the
// file whose path is the same bytes.
std::string PathFromAnsi(const std::string& ansi) { return ansi; }

IoError FileOpen(const std::string& path, OpenMode mode, DiskFile& file) {
  const DiskLock lock = LockDisk();
  FileClose(file);
  MemoryFile* found = Find(path);
  const bool createdNew = mode == OpenMode::CreateNew || mode == OpenMode::NewRemovedOnClose;
  if (found && createdNew) return IoError(IoError::AlreadyExists, Op::Open, path);
  const bool marked = mode == OpenMode::RemovedOnClose || mode == OpenMode::NewRemovedOnClose;
  const bool emptied = mode == OpenMode::RemovedOnClose || mode == OpenMode::Emptied;
  if (found && found->open) {
    HookOpenRefused();
    return IoError(IoError::SharingViolation, Op::Open, path);
  }
  if (!found || emptied) {  // a new file, which replaces a file of that name
    if (mode == OpenMode::MustExist || mode == OpenMode::Replaceable ||
        mode == OpenMode::ReadShared)
      return IoError(IoError::NotFound, Op::Open, path);
    if (!PowerForChange()) return IoError(IoError::Other, Op::Open, path);
    SetName(path, std::make_shared<MemoryFile>());
    NoteNameChange();
    found = Find(path);
    found->lastWrite = std::time(nullptr);
    found->created = SystemClockTicks();
  }
  std::vector<OpenFile>& handles = TheDisk().handles;
  auto slot = std::find_if(handles.begin(), handles.end(),
                           [](const OpenFile& open) { return open.file == nullptr; });
  if (slot == handles.end()) slot = handles.insert(handles.end(), OpenFile{});
  *slot = {found, 0};
  found->open = true;
  found->removedOnClose = marked;
  file.handle = slot - handles.begin();
  file.readOnly = mode == OpenMode::ReadShared;
  file.path = path;
  return IoError::None;
}

void FileClose(DiskFile& file) {
  const DiskLock lock = LockDisk();
  if (OpenFile* slot = Slot(file)) {
    MemoryFile& closed = *slot->file;
    closed.open = false;
    if (closed.removedOnClose && closed.named && !TheDisk().powerOff) {
      Names& names = TheDisk().names;
      const auto named = std::find_if(names.begin(), names.end(), [&](const auto& entry) {
        return entry.second.get() == &closed;
      });
      SetName(named->first, nullptr);
      NoteNameChange();
    }
    closed.removedOnClose = false;
    Uncount(closed);
    std::vector<std::shared_ptr<MemoryFile>>& held = TheDisk().heldUnnamed;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const auto& unnamed) { return unnamed.get() == &closed; }),
               held.end());
    *slot = OpenFile{};
  }
  file = DiskFile{};
}

int64_t FileLength(const DiskFile& file) {
  const DiskLock lock = LockDisk();
  const OpenFile* slot = Slot(file);
  return slot ? int64_t(slot->file->bytes.size()) : -1;
}

IoError FileSeek(DiskFile& file, int64_t position) {
  const DiskLock lock = LockDisk();
  OpenFile* slot = Slot(file);
  if (!slot || position < 0) return IoError(IoError::Other, Op::Seek, file.path);
  slot->position = position;
  return IoError::None;
}

int64_t ReadStartOf(const DiskFile& file) {
  const DiskLock lock = LockDisk();
  const OpenFile* slot = Slot(file);
  return slot ? slot->position : -1;
}

IoError FileRead(DiskFile& file, void* buffer, size_t size, size_t* got) {
  const DiskLock lock = LockDisk();
  OpenFile* slot = Slot(file);
  size_t done = 0;
  const HookRead hook = HookThisRead(file, size);
  const size_t wanted = hook == HookRead::Short ? size / 2 : size;
  if (slot && hook != HookRead::Fail) {
    const std::string& bytes = slot->file->bytes;
    done = size_t(std::clamp<int64_t>(int64_t(bytes.size()) - slot->position, 0, int64_t(wanted)));
    if (done > 0) std::memcpy(buffer, bytes.data() + slot->position, done);
    slot->position += int64_t(done);
  }
  std::memset(static_cast<uint8_t*>(buffer) + done, 0, size - done);
  if (got) *got = done;
  return slot && hook != HookRead::Fail ? IoError::None
                                        : IoError(IoError::Other, Op::Read, file.path);
}

IoError FileWrite(DiskFile& file, const void* buffer, size_t size) {
  const DiskLock lock = LockDisk();
  if (!PowerForChange()) return IoError(IoError::Other, Op::Write, file.path);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Write, file.path);
  OpenFile* slot = Slot(file);
  if (!slot) return IoError(IoError::Other, Op::Write, file.path);
  MemoryFile& target = *slot->file;
  // A full disk takes what fits, like a real one, and reports the rest.
  const int64_t end = std::min(slot->position + int64_t(size), LargestSize(target));
  if (end <= slot->position)
    return size == 0 ? IoError::None : IoError(IoError::DiskFull, Op::Write, file.path);
  if (end > int64_t(target.bytes.size())) SetSize(target, end);
  std::memcpy(&target.bytes[size_t(slot->position)], buffer, size_t(end - slot->position));
  target.lastWrite = std::time(nullptr);
  NoteWrite(target, slot->position, end);
  const bool whole = end == slot->position + int64_t(size);
  slot->position = end;
  return whole ? IoError::None : IoError(IoError::DiskFull, Op::Write, file.path);
}

IoError FileSetEnd(DiskFile& file) {
  const DiskLock lock = LockDisk();
  if (!PowerForChange()) return IoError(IoError::Other, Op::Cut, file.path);
  OpenFile* slot = Slot(file);
  if (!slot) return IoError(IoError::Other, Op::Cut, file.path);
  if (slot->position > LargestSize(*slot->file))
    return IoError(IoError::DiskFull, Op::Cut, file.path);
  SetSize(*slot->file, slot->position);
  slot->file->unflushed.push_back({slot->position, 0, {}});
  return IoError::None;
}

IoError FileRemoveOnClose(DiskFile& file, bool removed) {
  const DiskLock lock = LockDisk();
  OpenFile* slot = Slot(file);
  if (!slot) return IoError(IoError::Other, Op::Mark, file.path);
  slot->file->removedOnClose = removed;
  return IoError::None;
}

IoError FileFlush(DiskFile& file) {
  const DiskLock lock = LockDisk();
  if (!PowerForChange()) return IoError(IoError::Other, Op::Flush, file.path);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Flush, file.path);
  OpenFile* slot = Slot(file);
  if (!slot) return IoError(IoError::Other, Op::Flush, file.path);
  MakeDurable(*slot->file);
  MakeNamesDurable();
  return IoError::None;
}

IoError FileEntryOf(const std::string& path, FileEntry& entry) {
  const DiskLock lock = LockDisk();
  const MemoryFile* file = Find(path);
  if (!file) return IoError(IoError::NotFound, Op::Query, path);
  entry.size = int64_t(file->bytes.size());
  const CalendarTime* fixed = HookFixedFileTime();
  entry.lastWrite = fixed ? *fixed : CalendarOf(file->lastWrite);
  return IoError::None;
}

CalendarTime LocalClock() {
  if (const CalendarTime* fixed = HookFixedClock()) return *fixed;
  return CalendarOf(std::time(nullptr));
}

int64_t SystemClockTicks() { return unix_time::TicksOf(std::time(nullptr)); }

std::optional<int64_t> TicksOfLocalTime(const CalendarTime& local) {
  const std::optional<int64_t> seconds = unix_time::SecondsOfLocalTime(local);
  if (!seconds) return std::nullopt;
  return unix_time::TicksOf(*seconds);
}

// A file's times are not part of what a power cut keeps apart: they change with the file.
IoError FileSetLastWriteTime(DiskFile& file, int64_t ticks) {
  const DiskLock lock = LockDisk();
  OpenFile* slot = Slot(file);
  if (!slot || TheDisk().powerOff) return IoError(IoError::Other, Op::Write, file.path);
  slot->file->lastWrite = time_t(unix_time::SecondsOf(ticks));
  return IoError::None;
}

std::optional<DiskEntryFacts> DiskEntryFactsOf(const std::string& path) {
  const DiskLock lock = LockDisk();
  DiskEntryFacts facts;
  if (const MemoryFile* file = Find(path)) {
    facts.attributes = file->attributes == 0 ? disk_attribute::kNormal : file->attributes;
    facts.size = int64_t(file->bytes.size());
    facts.created = file->created;
    facts.lastWrite = unix_time::TicksOf(file->lastWrite);
    return facts;
  }
  if (DiskEntryKindOf(path) != DiskEntryKind::Folder) return std::nullopt;
  facts.attributes = disk_attribute::kFolder;
  return facts;
}

IoError SetDiskFileAttributes(const std::string& path, uint32_t attributes) {
  const DiskLock lock = LockDisk();
  MemoryFile* file = Find(path);
  if (!file) return IoError(IoError::NotFound, Op::Write, path);
  if (TheDisk().powerOff) return IoError(IoError::Other, Op::Write, path);
  file->attributes = attributes & ~disk_attribute::kNormal;
  return IoError::None;
}

bool IsExistingFile(const std::string& path) {
  const DiskLock lock = LockDisk();
  return Find(path) != nullptr;
}

// The flat disk has no folders of its own: a folder is a prefix that some file's name continues
// after a separator.
DiskEntryKind DiskEntryKindOf(const std::string& path) {
  const DiskLock lock = LockDisk();
  if (Find(path)) return DiskEntryKind::File;
  if (path.empty()) return DiskEntryKind::Missing;
  const bool endsInSeparator = path.back() == '/' || path.back() == '\\';
  const std::string folder = endsInSeparator ? path.substr(0, path.size() - 1) : path;
  for (auto at = TheDisk().names.lower_bound(folder); at != TheDisk().names.end(); ++at) {
    const std::string& name = at->first;
    if (name.compare(0, folder.size(), folder) != 0) break;
    if (name.size() > folder.size() &&
        (name[folder.size()] == '/' || name[folder.size()] == '\\')) {
      return DiskEntryKind::Folder;
    }
  }
  return DiskEntryKind::Missing;
}

IoError RemoveDiskFile(const std::string& path) {
  const DiskLock lock = LockDisk();
  MemoryFile* file = Find(path);
  if (!file) return IoError(IoError::NotFound, Op::Remove, path);
  if (file->open) return IoError(IoError::SharingViolation, Op::Remove, path);
  if (!PowerForChange()) return IoError(IoError::Other, Op::Remove, path);
  SetName(path, nullptr);
  NoteNameChange();
  return IoError::None;
}

namespace {

// Every replacement: `from` takes the name `to`; a held `to` stays with its holder, unnamed.
// toFreeName: `to` must be free.
IoError Replace(const std::string& from, const std::string& to, bool targetMayBeHeld,
                bool toFreeName = false) {
  const DiskLock lock = LockDisk();
  HookBeforeReplace();
  MemoryFile* file = Find(from);
  MemoryFile* target = Find(to);
  if (!file) return IoError(IoError::NotFound, Op::Replace, from);
  if (toFreeName && target) return IoError(IoError::AlreadyExists, Op::Replace, to);
  if (file->open || (target && target->open && !targetMayBeHeld)) {
    return IoError(IoError::SharingViolation, Op::Replace, to);
  }
  if (!PowerForChange()) return IoError(IoError::Other, Op::Replace, to);
  if (targetMayBeHeld && HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Replace, to);
  if (target == file) return IoError::None;
  std::shared_ptr<MemoryFile> moved = TheDisk().names[from];
  SetName(from, nullptr);
  SetName(to, std::move(moved));
  NoteNameChange();
  HookAfterReplace();
  return IoError::None;
}

}  // namespace

IoError ReplaceDiskFile(const std::string& from, const std::string& to) {
  const DiskLock lock = LockDisk();
  const IoError error = Replace(from, to, false);
  if (error == IoError::None) MakeNamesDurable();
  return error;
}

// A kept former file is moved aside first and `from` then takes its name, two name changes with a
// moment between them in which `to` is missing, as on Win32.
IoError ReplaceHeldDiskFile(const std::string& from, const std::string& to,
                            const std::string& aside, HeldFormerFile former) {
  const DiskLock lock = LockDisk();
  if (former == HeldFormerFile::Removed) return Replace(from, to, true);
  HookBeforeReplace();
  MemoryFile* file = Find(from);
  if (!file) return IoError(IoError::NotFound, Op::Replace, from);
  if (!Find(to)) return IoError(IoError::NotFound, Op::Replace, to);
  if (Find(aside)) return IoError(IoError::AccessDenied, Op::Replace, aside);
  if (file->open) return IoError(IoError::SharingViolation, Op::Replace, to);
  if (!PowerForChange()) return IoError(IoError::Other, Op::Replace, to);
  if (HookFailThisWrite()) return IoError(IoError::DiskFull, Op::Replace, to);
  Names& names = TheDisk().names;
  std::shared_ptr<MemoryFile> held = names[to];
  SetName(to, nullptr);
  SetName(aside, std::move(held));
  NoteNameChange();
  // The power may go off in the moment between: the former file cannot be moved back then.
  if (!PowerForChange()) return IoError(IoError::Other, Op::MoveBack, aside);
  std::shared_ptr<MemoryFile> moved = names[from];
  SetName(from, nullptr);
  SetName(to, std::move(moved));
  NoteNameChange();
  HookAfterReplace();
  return IoError::None;
}

// The disk keeps no creation times or security: keeping the target's identity is nothing more.
IoError ReplaceDiskFileKeepingIdentity(const std::string& from, const std::string& to) {
  return ReplaceDiskFile(from, to);
}

IoError MoveDiskFileToFreeName(const std::string& from, const std::string& to) {
  const DiskLock lock = LockDisk();
  const IoError error = Replace(from, to, false, true);
  if (error == IoError::None) MakeNamesDurable();
  return error;
}

const char kPathSeparator = '/';

// Folders exist only in the names of files here, and a file can be created under any name: making
// a folder changes nothing, and neither does a probe file, which leaves nothing behind.
IoError CreateDiskFolder(const std::string& path) {
  const DiskLock lock = LockDisk();
  return TheDisk().powerOff ? IoError(IoError::Other, Op::Open, path) : IoError::None;
}

bool DiskNameTaken(const std::string& path) {
  const DiskLock lock = LockDisk();
  return Find(path) != nullptr;
}

IoError ProbeFileCreation(const std::string& path) {
  const DiskLock lock = LockDisk();
  if (TheDisk().powerOff) return IoError(IoError::Other, Op::Open, path);
  const MemoryFile* file = Find(path);
  return file && file->open ? IoError(IoError::SharingViolation, Op::Open, path) : IoError::None;
}

std::string RunningProgramPath() { return "/program/quillbay"; }

uint32_t CurrentProcessId() { return 1; }

void PauseMilliseconds(int) {}

IoError CopyDiskFile(const std::string& from, const std::string& to, const CopyProgress& progress) {
  const DiskLock lock = LockDisk();
  // Both files are held open for the copy, so an open one (or a copy onto itself) is refused as on
  // a real disk. A copy that fails part way is removed again, as the real layers do.
  DiskFile source, target;
  IoError error = FileOpen(from, OpenMode::MustExist, source);
  if (error == IoError::None) error = FileOpen(to, OpenMode::CreateIfMissing, target);
  if (error == IoError::None) error = FileSetEnd(target);
  if (error == IoError::None) {
    const std::string& bytes = Slot(source)->file->bytes;
    constexpr size_t kCopyChunk = 1 << 16;
    for (size_t at = 0; at < bytes.size() && error == IoError::None; at += kCopyChunk) {
      const size_t size = std::min(kCopyChunk, bytes.size() - at);
      error = FileWrite(target, bytes.data() + at, size);
      if (error == IoError::None && progress &&
          progress(int64_t(at + size), int64_t(bytes.size()))) {
        error = IoError(IoError::Cancelled, Op::Copy, to);
      }
    }
  }
  if (error == IoError::None) error = FileFlush(target);
  const bool targetWritten = target.IsOpen();
  FileClose(target);
  FileClose(source);
  if (error != IoError::None && targetWritten) (void)RemoveDiskFile(to);  // best effort
  return error;
}
