#include "update/update_install.h"

#include <windows.h>

#include "database/own_file_names.h"
#include "platform/file.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"
#include "state/leading_number.h"
#include "state/program_folders.h"
#include "update/update_config.h"
#include "update/update_reply.h"

namespace {

// A rename within the folder to a free name, never a copy: MoveFileW may copy a file it cannot
// rename and still report success (Wine does so for a file held open elsewhere), which would leave
// a half-finished swap.
bool Rename(const std::wstring& from, const std::wstring& to) {
  return MoveDiskFileToFreeName(ToUtf8(from), ToUtf8(to)) == IoError::None;
}

// Moves the held, checked file into place. NotMoved leaves the folder as it was; MovedAside, when
// the executable could not be given its name back, leaves it as the old copy.
InstallOutcome SwapExecutables(const std::wstring& executable, HeldUpdateFile& newFile,
                               const std::wstring& oldCopy) {
  if (FileExists(oldCopy)) DeleteFileW(oldCopy.c_str());
  if (!Rename(executable, oldCopy)) return InstallOutcome::NotMoved;
  if (newFile.RenameTo(executable)) return InstallOutcome::Installed;
  return Rename(oldCopy, executable) ? InstallOutcome::NotMoved : InstallOutcome::MovedAside;
}

const wchar_t* FailureReason(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::Missing:
      return L"the downloaded file is no longer there.";
    case InstallOutcome::Rejected:
      return L"the downloaded file did not pass its check again (it was changed or replaced "
             L"after the download) and is not used.";
    case InstallOutcome::NotChecked:
      return L"the publisher's certificate could not be checked; try again later.";
    default:
      return L"the program's file could not be replaced.";
  }
}

}  // namespace

std::wstring InstallFailureText(InstallOutcome outcome, const std::wstring& executable,
                                const std::wstring& oldCopy) {
  if (outcome == InstallOutcome::Installed) return std::wstring();
  if (outcome == InstallOutcome::MovedAside) {
    return L"The update was not installed: the program's file could not be replaced, and it "
           L"could not be given its name back either. It is now\r\n" +
           oldCopy + L"\r\nRename it to " + executable + L" to start Quillbay again.";
  }
  return std::wstring(L"The update was not installed: ") + FailureReason(outcome) +
         L"\r\nThis version of Quillbay stays installed.";
}

// The path is quoted: unquoted, a folder with blanks would make CreateProcessW try the shorter
// names first ("C:\Program.exe" for "C:\Program Files\..."), and start whatever file has one.
ScopedHandle StartExecutable(const std::wstring& path) {
  std::wstring commandLine = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &startup, &process)) {
    return {};
  }
  CloseHandle(process.hThread);
  return ScopedHandle(process.hProcess);
}

InstallOutcome InstallUpdateIn(const std::wstring& folder, const std::wstring& name,
                               const CodeSigner& signer, const std::wstring& product,
                               const FileVersion& running) {
  const std::wstring executable = folder + name + own_names::Wide(own_names::kProgramSuffix);
  const std::wstring newFile = folder + name + own_names::Wide(own_names::kUpdateSuffix);
  HeldUpdateFile held(newFile);
  if (!held.IsOpen() && !FileExists(newFile)) return InstallOutcome::Missing;
  // Checked again at the last moment: the file may have been changed or replaced since the
  // download was accepted. Held, it can no longer be.
  const UpdateVerdict verdict = VerifyUpdate(held, signer, product, running, FileVersion{});
  if (verdict != UpdateVerdict::Accepted) {
    held.Release();
    DeleteFileW(newFile.c_str());
    return verdict == UpdateVerdict::RevocationUnknown ? InstallOutcome::NotChecked
                                                       : InstallOutcome::Rejected;
  }
  return SwapExecutables(executable, held,
                         folder + name + own_names::Wide(own_names::kPreviousProgramSuffix));
}

int InstallOnExit = 0;

void InstallUpdate(const std::wstring& runningVersion) {
  const std::wstring folder = ExecutableFolder();
  const std::wstring name = ExecutableBaseName();
  const InstallOutcome outcome =
      InstallUpdateIn(folder, name, ShippedSigner(), UpdateProduct,
                      FileVersionOfNumber(LeadingNumber(runningVersion, NumberText::Version)));
  const std::wstring executable = folder + name + own_names::Wide(own_names::kProgramSuffix);
  const std::wstring text = InstallFailureText(
      outcome, executable, folder + name + own_names::Wide(own_names::kPreviousProgramSuffix));
  if (!text.empty()) {
    MessageBoxW(nullptr, text.c_str(), L"Online Update", MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
  }
  // Whatever holds the executable's name after MovedAside is not this program.
  if (outcome != InstallOutcome::MovedAside) StartExecutable(executable);
}
