/*
 * Builds the program's own paths from a single source, the executable's path, and probes or
 * creates folders. ExecutablePath gives testingPath when it is set and the running module
 * otherwise; the folder and base name are cut from that, and the settings, temporary,
 * previous-program and data paths are joined from those pieces. Nothing is cached, so a change of
 * testingPath shows in the next call.
 */
#include "state/program_folders.h"

#include "database/own_file_names.h"
#include "platform/file.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/file_existence.h"

namespace {
std::wstring testingPath;
}  // namespace

std::wstring RunningModulePath() { return FromUtf8(RunningProgramPath()); }

std::wstring ExecutablePath() { return testingPath.empty() ? RunningModulePath() : testingPath; }

std::wstring ExecutableFolder() {
  const std::wstring path = ExecutablePath();
  return FolderOfPath(path);
}

std::wstring ExecutableBaseName() {
  const std::wstring path = ExecutablePath();
  std::wstring name = NameOfPath(path);
  // Only the last dot counts: "tool.v2.exe" gives "tool.v2", and a name without a dot is kept
  // whole.
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring PreviousProgramPath() {
  return ExecutableFolder() + ExecutableBaseName() +
         own_names::Wide(own_names::kPreviousProgramSuffix);
}

std::wstring SettingsFile() {
  return ExecutableFolder() + ExecutableBaseName() + own_names::Wide(own_names::kSettingsSuffix);
}

std::wstring SettingsTempFile() {
  return SettingsFile() + own_names::Wide(own_names::kSavingSuffix);
}

std::wstring DataFolderPath() { return ExecutableFolder() + L"data" + wchar_t(kPathSeparator); }

bool FolderWritable(const std::wstring& folder, unsigned long& error) {
  // Named for this process, so that two copies starting at once do not meet; removed on close,
  // even when the process dies before it closes the handle.
  const std::wstring probe = folder + own_names::Wide(own_names::kWriteProbePrefix) +
                             std::to_wstring(CurrentProcessId()) +
                             own_names::Wide(own_names::kWriteProbeSuffix);
  const IoError result = ProbeFileCreation(ToUtf8(probe));
  if (result != IoError::None) {
    // Written on this path alone: after a true result, error still holds whatever the caller had
    // in it.
    error = result.systemCode;
    return false;
  }
  return true;
}

void SetExecutablePathForTesting(const std::wstring& path) { testingPath = path; }

void CreateSubfolders() {
  for (const wchar_t* name : {L"files", L"images", L"data"}) {
    std::wstring folder = ExecutableFolder() + name;
    if (!FolderExists(folder)) (void)CreateDiskFolder(ToUtf8(folder));
  }
}
