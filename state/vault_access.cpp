/*
 * Holds one process-wide answer to whether the vault may be written, with the place and reason
 * behind a refusal. Setting, resetting, the query and the message text all go through the same
 * static record.
 */
#include "state/vault_access.h"

namespace {

// SetVaultReadOnly fills these by position; swapping the two strings would still compile.
struct VaultAccess {
  bool readOnly = false;
  std::wstring place;   // the folder or file that cannot be written
  std::wstring reason;  // why, in the words of IoErrorText
};

VaultAccess& Access() {
  static VaultAccess access;
  return access;
}

}  // namespace

void SetVaultReadOnly(const std::wstring& place, const std::wstring& reason) {
  // Replaces the whole record, so after several calls the last place and reason are the ones
  // shown.
  Access() = {true, place, reason};
}

bool VaultIsReadOnly() { return Access().readOnly; }

void ResetVaultAccess() { Access() = VaultAccess{}; }

// Does not check readOnly: before SetVaultReadOnly, place and reason are empty and the text shows
// "()".
std::wstring ReadOnlyVaultText() {
  const VaultAccess& access = Access();
  return L"Quillbay cannot write to\r\n" + access.place + L"\r\n(" + access.reason +
         L"), so it opens this vault read-only.\r\n\r\nYou can browse, search, view and restore "
         L"the stored files and read the reports. You cannot store, delete or undelete files, "
         L"edit descriptions, compact or back up the database, or make backup copies; restored "
         L"files are not marked deleted, and settings you change are not saved.\r\n\r\nTo work "
         L"with the vault fully, copy the whole Quillbay folder to a folder you can write to "
         L"and start quillbay.exe there.";
}
