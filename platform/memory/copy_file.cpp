// platform/copy_file.h on the in-memory disk: its files have no attributes and keep the time of
// their last change, so a copy takes nothing from its source but its existence; the create, the
// removal mark and the flush are the disk's own.
#include "platform/copy_file.h"

IoError CopiedFromSourceOf(const std::string& source, CopiedFromSource& taken) {
  FileEntry entry;
  if (const IoError error = FileEntryOf(source, entry); error != IoError::None) return error;
  taken = CopiedFromSource{};
  return IoError::None;
}

IoError CreateCopyFile(const std::string& path, const CopiedFromSource&, DiskFile& copy) {
  return FileOpen(path, OpenMode::RemovedOnClose, copy);
}

IoError KeepCopyFile(DiskFile& copy, const CopiedFromSource&) {
  if (const IoError flushed = FileFlush(copy); flushed != IoError::None) return flushed;
  return FileRemoveOnClose(copy, false);
}
