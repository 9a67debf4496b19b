#include "commands/disk_command_files.h"

#include <windows.h>
#include <shellapi.h>

#include "commands/backup.h"
#include "commands/disk_files.h"

namespace {

// SHFileOperationW FO_DELETE with FOF_ALLOWUNDO | FOF_NOCONFIRMATION on from, a list of names each
// ended by a NUL and the whole by a second one.
void RecycleList(const wchar_t* from) {
  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = from;
  request.pTo = nullptr;
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
  SHFileOperationW(&request);
}

}  // namespace

void DiskCommandFiles::Remove(const std::wstring& path) {
  // Any value but 0 counts as on: a hand-edited flag never turns removals permanent.
  if (settings_.UseRecycleBin == 0) {
    DeleteFilePermanently(path);
    return;
  }
  // SHFileOperationW keeps undo information (and so uses the Recycle Bin) only for fully
  // qualified paths. The buffer is the usual 260 characters, and longer for a longer path,
  // because cutting the path would name a different file.
  std::wstring full = FullPathOf(path);
  std::vector<wchar_t> from(full.size() + 2 > MAX_PATH ? full.size() + 2 : MAX_PATH, L'\0');
  full.copy(from.data(), full.size());
  RecycleList(from.data());
}

void DiskCommandFiles::RemovePermanently(const std::wstring& path) { DeleteFilePermanently(path); }

void DiskCommandFiles::RecycleAll(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  std::wstring from;
  for (const std::wstring& path : paths) from += path + L'\0';
  from += L'\0';
  RecycleList(from.c_str());
}

bool DiskCommandFiles::Exists(const std::wstring& path) { return FileExists(path); }

std::optional<std::vector<std::wstring>> DiskCommandFiles::ListFiles(const std::wstring& folder,
                                                                     const std::wstring& suffix) {
  return ListFolderFiles(folder, suffix, kListingSkipsHidden | kListingSkipsSystem);
}

std::wstring DiskCommandFiles::BackupCopyName(const FileHeader& header) {
  return BackupFileName(header);
}
