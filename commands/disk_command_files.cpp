#include "commands/disk_command_files.h"

#include <windows.h>
#include <shellapi.h>

#include "commands/backup.h"
#include "commands/disk_files.h"

namespace {

class DiskFiles final : public CommandFiles {
 public:
  void Remove(const std::wstring& path) override { RemoveFile(path); }
  void RemovePermanently(const std::wstring& path) override { DeleteFilePermanently(path); }

  // SHFileOperationW FO_DELETE with FOF_ALLOWUNDO | FOF_NOCONFIRMATION on their list, each name
  // ended by a NUL and the list by a second one.
  void RecycleAll(const std::vector<std::wstring>& paths) override {
    if (paths.empty()) return;
    std::wstring from;
    for (const std::wstring& path : paths) from += path + L'\0';
    from += L'\0';
    SHFILEOPSTRUCTW request{};
    request.wFunc = FO_DELETE;
    request.pFrom = from.c_str();
    request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
    SHFileOperationW(&request);
  }

  bool Exists(const std::wstring& path) override { return FileExists(path); }

  std::optional<std::vector<std::wstring>> ListFiles(const std::wstring& folder,
                                                     const std::wstring& suffix) override {
    return ListFolderFiles(folder, suffix, kListingSkipsHidden | kListingSkipsSystem);
  }

  std::wstring BackupCopyName(const FileHeader& header) override { return BackupFileName(header); }
};

}  // namespace

CommandFiles& DiskCommandFiles() {
  static DiskFiles files;
  return files;
}
