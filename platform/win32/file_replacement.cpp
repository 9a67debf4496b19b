#include "platform/win32/file_replacement.h"

#include <windows.h>

#include <vector>

#include "platform/hook_points.h"
#include "platform/win32/win32_error.h"

namespace {

using Op = IoError::Operation;

IoError LastError(Op operation, const std::wstring& path) {
  return IoErrorOfWin32(GetLastError(), operation, path);
}

// Whether ReplaceFileW swaps the two files in one step. Windows' does. Wine's renames the replaced
// file aside (rf<hex>.tmp) and then moves the replacement in, so a kill between the two renames
// leaves the name missing and the old content under a name nothing removes. Wine is recognised
// by what it offers: ntdll's wine_get_version export, which Windows' ntdll lacks.
bool ReplaceFileIsOneStep() {
  static const bool oneStep =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
  return oneStep;
}

// Gives `replacement` what ReplaceFileW keeps of `replaced`: its creation time and its security
// (owner, group and DACL; the DACL alone where this process may not set the owner). Attributes
// are the caller's. A part that cannot be read or set is left as the replacement has it, as
// REPLACEFILE_IGNORE_ACL_ERRORS does.
void GiveIdentityOf(const std::wstring& replaced, const std::wstring& replacement) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(replaced.c_str(), GetFileExInfoStandard, &data)) {
    HANDLE file = CreateFileW(replacement.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFileTime(file, &data.ftCreationTime, nullptr, nullptr);
      CloseHandle(file);
    }
  }
  constexpr SECURITY_INFORMATION kAll =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityW(replaced.c_str(), kAll, nullptr, 0, &needed);
  if (needed == 0) return;
  std::vector<BYTE> descriptor(needed);
  if (!GetFileSecurityW(replaced.c_str(), kAll, descriptor.data(), needed, &needed)) return;
  if (!SetFileSecurityW(replacement.c_str(), kAll, descriptor.data())) {
    SetFileSecurityW(replacement.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
  }
}

}  // namespace

IoError ReplaceByRename(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? IoError::None
             : LastError(Op::Replace, to);
}

IoError ReplaceKeepingIdentity(const std::wstring& from, const std::wstring& to) {
  if (ReplaceFileIsOneStep()) {
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
      return IoError::None;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION &&
        code != ERROR_INVALID_PARAMETER) {
      return IoErrorOfWin32(code, Op::Replace, to);
    }
  }
  GiveIdentityOf(to, from);
  return ReplaceByRename(from, to);
}

// MoveFileExW cannot replace a file that is open, whatever its sharing; ReplaceFileW can, when the
// holder shares delete. An aside name that is not kept goes at once, best effort: the replacement
// is made whether or not the former file keeps that name until its holder closes it. ReplaceFileW
// writes over a file of the backup name, so a kept one must be free before.
IoError ReplaceHeld(const std::wstring& from, const std::wstring& to, const std::wstring& aside,
                    bool keepAside) {
  if (keepAside && GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return IoErrorOfWin32(ERROR_ALREADY_EXISTS, Op::Replace, aside);
  }
  if (!ReplaceFileW(to.c_str(), from.c_str(), aside.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                    nullptr, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && !MoveFileExW(aside.c_str(), to.c_str(), 0)) {
      return LastError(Op::MoveBack, aside);
    }
    return IoErrorOfWin32(code, Op::Replace, to);
  }
  if (!keepAside) DeleteFileW(aside.c_str());
  return IoError::None;
}

IoError MoveToFreeName(const std::wstring& from, const std::wstring& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return LastError(Op::Replace, to);
  }
  HookAfterReplace();
  return IoError::None;
}
