#include "commands/own_files.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "commands/write_journal.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "database/repair.h"
#include "platform/disk_paths.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"

namespace {

// "c:\a\b.txt:stream" names a stream of c:\a\b.txt; the drive's colon is no stream.
std::wstring WithoutStream(const std::wstring& path) {
  const size_t colon = path.find(L':', NameStartOfPath(path));
  return colon == std::wstring::npos ? path : path.substr(0, colon);
}

// A full path split into its folder (with the backslash) and its name.
struct FolderAndName {
  std::wstring folder, name;
};
FolderAndName Split(const std::wstring& fullPath) {
  return {FolderOfPath(fullPath), NameOfPath(fullPath)};
}

struct OwnFileName {
  std::wstring path;
  OwnFile file;
};

std::array<OwnFileName, 14> BuildOwnFileNames() {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring update =
      ExecutableFolder() + ExecutableBaseName() + own_names::Wide(own_names::kUpdateSuffix);
  const std::wstring module = RunningModulePath();
  const size_t dot = module.find_last_of(L'.');
  const std::wstring moduleUpdate =
      dot == std::wstring::npos ? update
                                : module.substr(0, dot) + own_names::Wide(own_names::kUpdateSuffix);
  return {{{database, OwnFile::Database},
           {FromUtf8(CompactionCopyName()), OwnFile::CompactionCopy},
           {FromUtf8(CompactionTempName()), OwnFile::CompactionTemporary},
           {FromUtf8(RepairAsideName()), OwnFile::RepairAside},
           {FromUtf8(RepairTempName()), OwnFile::RepairTemporary},
           {DatabaseBackupName(), OwnFile::DatabaseBackup},
           {TemporaryCopyName(DatabaseBackupName()), OwnFile::DatabaseBackupSave},
           {SettingsFile(), OwnFile::Settings},
           {SettingsTempFile(), OwnFile::SettingsSave},
           {ExecutablePath(), OwnFile::Program},
           {module, OwnFile::Program},
           {update, OwnFile::Update},
           {moduleUpdate, OwnFile::Update},
           {PreviousProgramPath(), OwnFile::PreviousProgram}}};
}

// The names follow from the data folder and the executable alone: they are built again only when
// one of those changed (a test moves both), not for every file a restore or a store checks.
const std::array<OwnFileName, 14>& OwnFileNames() {
  static std::array<OwnFileName, 14> names;
  static std::string builtForDataFolder;
  static std::wstring builtForExecutable;
  static bool built = false;
  const std::wstring executable = ExecutablePath();
  if (!built || builtForDataFolder != DataFolder() || builtForExecutable != executable) {
    names = BuildOwnFileNames();
    builtForDataFolder = DataFolder();
    builtForExecutable = executable;
    built = true;
  }
  return names;
}

bool IsBlankOrDot(wchar_t c) { return c == L' ' || c == L'.'; }

}  // namespace

bool IsProgramFolder(const std::wstring& folder) {
  const std::optional<DiskFileIdentity> target = IdentityOf(folder);
  if (!target) return false;
  for (const std::wstring& own : {ExecutableFolder(), DataFolderPath()}) {
    const std::optional<DiskFileIdentity> ownIdentity = IdentityOf(own);
    if (ownIdentity && *ownIdentity == *target) return true;
  }
  return false;
}

bool IsProgramOrLibraryName(const std::wstring& name) {
  size_t end = name.size();
  while (end > 0 && IsBlankOrDot(name[end - 1])) --end;
  const size_t dot = name.find_last_of(L'.', end == 0 ? 0 : end - 1);
  if (dot == std::wstring::npos || end == 0) return false;
  const std::wstring type = name.substr(dot, end - dot);
  for (const wchar_t* code :
       {L".dll", L".exe", L".drv", L".ocx", L".cpl", L".sys", L".manifest", L".local"}) {
    if (SameNameIgnoringCase(type, code)) return true;
  }
  return false;
}

OwnFile OwnFileAt(const std::wstring& target) {
  if (target.empty()) return OwnFile::None;
  const std::wstring full = FullPathOf(WithoutStream(target));
  return OwnFileAtFullPath(full, DiskEntryFactsOf(ToUtf8(LongPathForm(full))).has_value());
}

OwnFile OwnFileAtFullPath(const std::wstring& full, bool exists) {
  const FolderAndName targetParts = Split(full);
  std::optional<DiskFileIdentity> target;
  if (exists && !(target = IdentityOf(full))) return OwnFile::None;
  std::optional<DiskFileIdentity> targetFolder;
  // A write journal and the files Repair Database kept, existing or not, are known by their
  // names in the data folder.
  const bool journal = IsJournalName(targetParts.name);
  if (journal || own_names::IsRepairKeptName(ToUtf8(LowerCase(targetParts.name)))) {
    targetFolder = IdentityOf(targetParts.folder);
    const std::optional<DiskFileIdentity> dataFolder = IdentityOf(DataFolderPath());
    if (targetFolder && dataFolder && *targetFolder == *dataFolder) {
      return journal ? OwnFile::Journal : OwnFile::RepairKept;
    }
  }
  for (const OwnFileName& own : OwnFileNames()) {
    if (own.path.empty()) continue;
    // A missing target is compared by name first (the own names are full paths already): only a
    // name that matches costs a look at the folders. A restore makes this check for every file.
    if (!exists && !SameNameIgnoringCase(targetParts.name, Split(own.path).name)) continue;
    const std::wstring ownFull = FullPathOf(own.path);
    if (exists) {
      // An existing target is that own file only when the own file exists too: the same file.
      const std::optional<DiskFileIdentity> ownIdentity = IdentityOf(ownFull);
      if (ownIdentity && *ownIdentity == *target) return own.file;
      continue;
    }
    // A missing target would be created under the own file's name, in its folder. The names are
    // compared first: the folders are looked at only for a name that matches.
    const FolderAndName ownParts = Split(ownFull);
    if (!SameNameIgnoringCase(targetParts.name, ownParts.name)) continue;
    if (!targetFolder && !(targetFolder = IdentityOf(targetParts.folder))) return OwnFile::None;
    const std::optional<DiskFileIdentity> ownFolder = IdentityOf(ownParts.folder);
    if (ownFolder && *ownFolder == *targetFolder) return own.file;
  }
  if (IsProgramOrLibraryName(targetParts.name) && IsProgramFolder(targetParts.folder)) {
    return OwnFile::ProgramFolderCode;
  }
  return OwnFile::None;
}

std::wstring OwnFileRefusal(OwnFile file) {
  switch (file) {
    case OwnFile::None:
      return std::wstring();
    case OwnFile::Database:
      return L"it is the database file";
    case OwnFile::CompactionCopy:
      return L"it is the database file's compaction copy";
    case OwnFile::CompactionTemporary:
      return L"it is the database file's compaction file";
    case OwnFile::RepairAside:
      return L"it is the former database file of a repair";
    case OwnFile::DatabaseBackup:
      return L"it is the database backup";
    case OwnFile::DatabaseBackupSave:
      return L"it is the temporary file of a database backup";
    case OwnFile::Settings:
      return L"it is the settings file";
    case OwnFile::SettingsSave:
      return L"it is the temporary file of a settings save";
    case OwnFile::Program:
      return L"it is the running program";
    case OwnFile::Update:
      return L"it is a downloaded update of the program";
    case OwnFile::PreviousProgram:
      return L"it is the previous program, kept by an update";
    case OwnFile::Journal:
      return L"it is a journal of the files a running copy of the program is writing";
    case OwnFile::RepairKept:
      return L"it is a file that Repair Database kept of a damaged database";
    case OwnFile::RepairTemporary:
      return L"it is the database file being repaired";
    case OwnFile::ProgramFolderCode:
      return L"a program or library is never written into the program's folder";
  }
  return std::wstring();
}

std::wstring OwnFileRefusalFor(const std::wstring& target) {
  return OwnFileRefusal(OwnFileAt(target));
}

std::wstring WriteFailureText(const std::wstring& path, IoError error) {
  // Only a denied access leads to the own-file look-up; other errors go straight to their own
  // text.
  if (error == IoError::AccessDenied) {
    const std::wstring ownFile = OwnFileRefusalFor(path);
    if (!ownFile.empty()) return ownFile;
  }
  return FromAnsi(IoErrorText(error));
}

std::wstring DatabaseBackupName() {
  return FromUtf8(DatabaseFileName()) + own_names::Wide(own_names::kBackupSuffix);
}

std::wstring TemporaryCopyName(const std::wstring& name) {
  return name + own_names::Wide(own_names::kSavingSuffix);
}
