#include "commands/viewing.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string_view>

#include "commands/command_host.h"
#include "commands/disk_files.h"
#include "commands/own_files.h"
#include "commands/report_texts.h"
#include "commands/verifying.h"
#include "database/own_file_names.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "platform/path_parts.h"
#include "platform/win32/scoped_handles.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/vault_access.h"

namespace {

// The refusal to view an executable asks with a question mark, unlike the other refusals.
constexpr unsigned kViewRefusalFlags = box::kOk | box::kIconQuestion | box::kTaskModal;  // 0x2020

// How many view file names are tried when earlier ones are still held open by a viewer.
constexpr int kViewNameAttempts = 100;

// The one table of file types whose "Open" runs code or changes the system instead of showing
// content, even for a view file that carries the internet-zone mark (below): Windows' own
// high-risk types (every type of the system's dangerous-type list but ".bas" and ".tmp"), the
// scripts of common interpreters, help files, documents that can hold macros, shell and theme
// files, disk images that open as drives, packages that install, and certificates and stores that
// open an import wizard. Viewing refuses every one of them, and besides them whatever the system's
// own AssocIsDangerous calls dangerous (on Windows ".bas" among them; Wine's knows no type).
// Web and text documents are viewed: the mark makes the browser or editor open them as internet
// content, whose script runs in the internet zone's sandbox (".htm", ".html", ".xhtml", ".svg",
// ".xml", ".mht"); so is ".tmp", a name any program's scratch file has, which the shell opens only
// through the type it was told to use. The text types of the search option (".txt", ".inc",
// ".bas") only show their text; ".bat" is refused by FileType_EXE and by this table. Legacy
// Office documents (".doc", ".xls", ".ppt") are the users' own documents, and Office asks before
// it runs their macros: they are viewed; their templates and the slide show (".dot", ".xlt",
// ".pot", ".pps") are not, since opening one starts a new document or a show at once.
// clang-format off
constexpr const wchar_t* kExecutableTypes[] = {
    // programs, libraries of code and the system's script hosts
    L".exe", L".com", L".scr", L".pif", L".cpl", L".msc", L".gadget", L".bat", L".cmd", L".vb",
    L".vbe", L".vbs", L".js", L".jse", L".mjs", L".cjs", L".ws", L".wsc", L".wsf", L".wsh", L".sct",
    L".hta", L".jar", L".jnlp", L".ps1", L".ps1xml", L".ps2", L".ps2xml", L".psc1", L".psc2",
    L".psd1", L".psm1", L".msh", L".msh1", L".msh2", L".mshxml", L".msh1xml", L".msh2xml",
    L".cdxml",
    // scripts of common interpreters
    L".py", L".pyw", L".pyc", L".pyo", L".pyz", L".pyzw", L".pl", L".plx", L".pm", L".rb", L".rbw",
    L".php", L".lua", L".tcl", L".ahk", L".au3", L".sh", L".bash", L".csh", L".ksh",
    // shortcuts, links and shell files that start or fetch something
    L".lnk", L".url", L".website", L".scf", L".shb", L".shs", L".xnk", L".rdp", L".wsb",
    L".library-ms", L".search-ms", L".searchconnector-ms", L".settingcontent-ms", L".appref-ms",
    L".theme", L".themepack", L".deskthemepack", L".msstyles", L".asx", L".udl",
    // help, registry and setup files
    L".chm", L".hlp", L".hpj", L".cnt", L".reg", L".inf", L".ins", L".isp", L".its", L".cer",
    L".crt", L".der", L".diagcab", L".mcf", L".slk", L".ica", L".wcx", L".htt",
    L".appcontent-ms",
    // queries and data links that fetch from a server or a database when opened
    L".iqy", L".dqy", L".oqy", L".rqy", L".dif",
    // certificates and certificate stores, which open an import wizard
    L".pfx", L".p12", L".p7b", L".sst", L".spc",
    // installers and packages
    L".msi", L".msp", L".mst", L".msu", L".msix", L".msixbundle", L".appx", L".appxbundle",
    L".appinstaller", L".application", L".xbap", L".vsto", L".cab", L".osd", L".printerexport",
    L".webpnp", L".vsix", L".xaml",
    // disk images, which open as a drive
    L".iso", L".img", L".vhd", L".vhdx",
    // documents and databases that can run macros or code
    L".docm", L".dotm", L".xlsm", L".xltm", L".xlsb", L".xlam", L".xla", L".xll", L".pptm",
    L".potm", L".ppsm", L".ppam", L".sldm", L".ppa", L".xlm", L".one", L".vsdm", L".vssm",
    L".vstm", L".dot", L".xlt", L".pot", L".pps", L".ade", L".adp", L".app", L".accda", L".accdb",
    L".accde", L".accdr", L".accdt", L".mad", L".maf", L".mag", L".mam", L".maq", L".mar", L".mas",
    L".mat", L".mau", L".mav", L".maw", L".mda", L".mdb", L".mde", L".mdt", L".mdw", L".mdz",
    L".fxp", L".prg", L".ops", L".pcd", L".plg", L".prf", L".pst", L".vsmacros", L".vsw", L".grp",
    L".asp", L".vbp",
    // components that run script inside whatever page loads them
    L".htc",
};
// clang-format on

// What file types use besides letters and digits: ".library-ms", ".c++", ".doc~", ".$$$", ".#1".
constexpr wchar_t kTypeMarks[] = L"-_+~$#!@";

// Windows drops trailing blanks and dots from a file name, so "x.exe " is created as "x.exe".
std::wstring WithoutTrailingBlanksAndDots(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
  return text;
}

// A view file name can be used when nothing holds the file open (a viewer showing an earlier file)
// and it is not read-only.
bool ViewNameFree(const std::wstring& name) {
  if (!FileExists(name)) return true;
  ScopedHandle probe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return probe.IsValid();
}

// Windows' mark of origin, the "Zone.Identifier" stream: a view file marked as coming from the
// internet zone makes whatever opens it apply the system's own protections (SmartScreen,
// Protected View, macro blocking), whatever the origin of the stored file was.
constexpr char kInternetZoneMark[] = "[ZoneTransfer]\r\nZoneId=3\r\n";

bool VolumeHasNamedStreams(const std::wstring& path) {
  std::array<wchar_t, MAX_PATH> root{};
  DWORD flags = 0;
  return GetVolumePathNameW(path.c_str(), root.data(), DWORD(root.size())) &&
         GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_NAMED_STREAMS) != 0;
}

// Gives the view file its mark of origin. A volume without named streams (FAT, the file systems
// under Wine) cannot hold one: there, and only there, the file goes without it. Writing the
// stream name on such a volume would create a stray file of that name instead.
bool MarkAsFromInternet(const std::wstring& path) {
  if (!VolumeHasNamedStreams(path)) return true;
  ScopedHandle stream(CreateFileW((path + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  const DWORD size = DWORD(sizeof kInternetZoneMark - 1);
  return stream.IsValid() && WriteFile(stream.Get(), kInternetZoneMark, size, &written, nullptr) &&
         written == size;
}

// The Save As dialog for a view file that cannot go into the data folder: the stored file's own
// name offered, any folder the user can write to. The empty text when the user cancels or the
// dialog fails (which it then says).
std::wstring AskForViewFileName(CommandEnv& env, const std::wstring& path,
                                const std::wstring& extension) {
  std::wstring offered = WithoutTrailingBlanksAndDots(NameOfPath(path));
  offered = offered.substr(0, offered.find(L':'));
  const SaveAsAnswer answer = env.dialogs.ChooseSaveAsName(offered, std::wstring());
  if (answer.kind == SaveAsAnswer::Failed) {
    env.host.ShowMessageBox(DialogFailureText(L"Save As", answer.error), L"View File",
                            kRefusalFlags);
  }
  if (answer.kind != SaveAsAnswer::Chosen) return std::wstring();
  std::wstring chosen = answer.path;
  // The shell opens the file by its type, which the view refusal judged by the stored name: a
  // name chosen with another type (or none) gets the stored file's after it.
  if (LowerCase(ExtensionOfName(chosen)) != LowerCase(extension)) chosen += extension;
  if (const std::wstring refusal = OwnFileRefusalFor(chosen); !refusal.empty()) {
    env.host.ShowMessageBox(
        L"The file was not written for viewing:\r\n" + chosen + L"\r\n(" + refusal + L")",
        L"View File", kRefusalFlags);
    return std::wstring();
  }
  return chosen;
}

}  // namespace

std::wstring ExtensionOfName(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos) return std::wstring();
  const size_t separator = name.find_last_of(L"\\:");
  if (separator != std::wstring::npos && separator > dot) return std::wstring();
  return name.substr(dot);
}

bool FileTypeExeRefuses(const std::wstring& extension, const std::wstring& fileTypeExe) {
  return !fileTypeExe.empty() && fileTypeExe.find(extension) != std::wstring::npos;
}

bool IsExecutableType(const std::wstring& extension) {
  const std::wstring type = LowerCase(WithoutTrailingBlanksAndDots(extension));
  if (type.empty()) return false;
  return std::any_of(std::begin(kExecutableTypes), std::end(kExecutableTypes),
                     [&](const wchar_t* entry) { return type == entry; });
}

bool SystemCallsDangerous(const std::wstring& extension) {
  const std::wstring type = LowerCase(WithoutTrailingBlanksAndDots(extension));
  return !type.empty() && AssocIsDangerous(type.c_str());
}

bool HasTypeCharactersOnly(const std::wstring& extension) {
  if (extension.empty()) return true;
  return std::all_of(std::next(extension.begin()), extension.end(), [](wchar_t c) {
    return IsCharAlphaNumericW(c) ||
           std::wstring_view(kTypeMarks).find(c) != std::wstring_view::npos;
  });
}

bool ViewAllowed(const std::wstring& fileName, const std::wstring& originalPath,
                 const std::wstring& fileTypeExe) {
  // Windows drops trailing dots and blanks from a name: "tool.py. " is created as "tool.py".
  const std::wstring extension = LowerCase(ExtensionOfName(WithoutTrailingBlanksAndDots(fileName)));
  // The view file is named from the original path, so its extension is what the shell acts on.
  // One with other characters than types use names no type: a class ("x.{...}", whose class the
  // shell then opens the file with), or, with a "/", another folder than the data folder.
  const std::wstring viewExtension = ExtensionOfName(WithoutTrailingBlanksAndDots(originalPath));
  return HasTypeCharactersOnly(extension) && HasTypeCharactersOnly(viewExtension) &&
         !FileTypeExeRefuses(extension, fileTypeExe) && !IsExecutableType(extension) &&
         !SystemCallsDangerous(extension) && !IsExecutableType(viewExtension) &&
         !SystemCallsDangerous(viewExtension);
}

void DisplayDocument(CommandEnv& env, const std::wstring& path, int32_t id) {
  const std::wstring extension = ExtensionOfName(WithoutTrailingBlanksAndDots(path));
  std::wstring name;
  unsigned long probeError = 0;
  if (VaultIsReadOnly() && !FolderWritable(DataFolderPath(), probeError)) {
    // The view file cannot go into the data folder of a read-only vault: the user picks a place.
    name = AskForViewFileName(env, path, extension);
    if (name.empty()) return;
  } else {
    const std::wstring base = DataFolderPath() + own_names::Wide(own_names::kViewFileBase);
    name = base + extension;
    for (int attempt = 1; attempt < kViewNameAttempts && !ViewNameFree(name); ++attempt) {
      name = base + std::to_wstring(attempt) + extension;
    }
  }
  // Opening a view file that was not written would show an earlier record as if it were this one;
  // one without its mark of origin would be opened without the system's protections. The mark is
  // given before the file takes its name, so the view file never goes without it. The view file
  // keeps the time of writing.
  bool marked = true;
  bool cancelled = false;
  IoError error = IoError::None;
  {
    const std::unique_ptr<CommandProgress> progress = env.host.StartProgress(L"Opening");
    WriteSteps steps;
    steps.completeByName = [&marked](const std::wstring& written) {
      marked = MarkAsFromInternet(written);
      return marked ? IoError::None : IoError::Other;
    };
    error = WriteDiskFile(
        name,
        [id, &progress](DiskFile& target) {
          return WriteContentToFile(id, target, [&progress](int64_t done, int64_t total) {
            return progress->StepBytes(done, total);
          });
        },
        steps);
    cancelled = progress->Cancelled();
  }
  // A view file cut off by Cancel is removed again and nothing is opened.
  if (cancelled) {
    env.host.ShowMessageBox(L"The file was not opened; cancelled.", L"View File", kReportFlags);
    return;
  }
  std::wstring failure;
  if (!marked) {
    failure = L"its mark of origin could not be written";
  } else if (error != IoError::None) {
    failure = ContentWriteFailureText(name, error, id);
  }
  if (!failure.empty()) {
    env.host.ShowMessageBox(
        L"The file could not be written for viewing:\r\n" + name + L"\r\n(" + failure + L")",
        L"View File", kRefusalFlags);
    return;
  }
  env.dialogs.OpenWithShell(name, L"", ShellShow::Normal);
}

void ViewSelectedFile(CommandEnv& env) {
  CommandHost& host = env.host;
  const int row = SelectedRowOrBeep(host);
  if (row == 0) return;
  const std::wstring path = host.CellText(row, kColumnOriginalPath);
  if (!ViewAllowed(host.CellText(row, kColumnFileName), path, env.settings.FileType_EXE)) {
    host.ShowMessageBox(L"Executable file. Cannot view!", L"View File", kViewRefusalFlags);
    return;
  }
  DisplayDocument(env, path, host.RowFileId(row));
}
