// The disk's own file-system calls for the commands (CommandFiles of commands/command_host.h): the
// disk file helpers of commands/disk_files.h, the folder listing and the shell's Recycle Bin
// requests. Windows code: the one place where the commands reach the Recycle Bin.
#pragma once

#include "commands/command_host.h"
#include "state/settings_record.h"

// The files of the commands run with settings (a removal honours its UseRecycleBin as it is when
// the removal is made).
class DiskCommandFiles final : public CommandFiles {
 public:
  explicit DiskCommandFiles(const SettingsRecord& settings) : settings_(settings) {}

  // UseRecycleBin 1 (any value but 0): the Recycle Bin, without an existence check; otherwise
  // RemovePermanently. Failures are ignored.
  void Remove(const std::wstring& path) override;
  void RemovePermanently(const std::wstring& path) override;
  void RecycleAll(const std::vector<std::wstring>& paths) override;
  bool Exists(const std::wstring& path) override;
  std::optional<std::vector<std::wstring>> ListFiles(const std::wstring& folder,
                                                     const std::wstring& suffix) override;
  std::wstring BackupCopyName(const FileHeader& header) override;

 private:
  const SettingsRecord& settings_;
};
