#include "app/startup.h"

#include <windows.h>

#include <climits>

#include "commands/backup.h"
#include "commands/command_line_store.h"
#include "commands/repairing.h"
#include "commands/write_journal.h"
#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/record_engine.h"
#include "database/repair.h"
#include "platform/win32/scoped_handles.h"
#include "platform/win32/win32_error.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/window_host.h"

namespace {

// What start-up says about the walk of the database file; empty when nothing needs saying (a cut
// off unfinished store lost nothing that was ever reported stored). Damage here, and an unfinished
// store that could not be cut off, keep stores and compaction out of the file.
std::wstring WalkStateText(const WalkSummary& walk, const std::wstring& database) {
  const std::wstring offset = FromAnsi(GroupedNumber(walk.stopsAt));
  switch (walk.end) {
    case WalkEnd::AtEnd:
      break;
    case WalkEnd::UnfinishedStore:
      if (walk.io == IoError::None) break;
      return L"The database file " + database +
             L" ends with a store that never finished, from byte offset " + offset +
             L", and that part could not be cut off (" + FromAnsi(IoErrorText(walk.io)) +
             L"). The files before it are listed and can be restored as usual; no files are "
             L"stored into it and it is not compacted until the cut can be made.";
    case WalkEnd::Damaged:
      return L"The database file " + database + L" is damaged at byte offset " + offset +
             L", where its records stop making sense. Nothing was removed from it: the files "
             L"before that point, and those found after it, are listed. Until the file is "
             L"repaired, no files are stored into it and it is not compacted.";
    case WalkEnd::ReadFailed:
      return L"The database file " + database + L" could not be read at byte offset " + offset +
             L" (" + FromAnsi(IoErrorText(walk.io)) +
             L"). Nothing was changed in it; no files are stored into it and it is not compacted "
             L"while it cannot be read.";
  }
  return std::wstring();
}

// What start-up says about records whose ActiveFlag is damaged (neither 0 nor 1); empty when
// there are none. Such a record keeps nothing else from working, and UnDelete mends it.
std::wstring DamagedFlagsText(const WalkSummary& walk, const std::wstring& database) {
  if (walk.damagedFlags == 0) return std::wstring();
  const std::wstring first = L"File ID " + std::to_wstring(walk.firstDamagedFlagId) +
                             L" at byte offset " + FromAnsi(GroupedNumber(walk.firstDamagedFlagAt));
  if (walk.damagedFlags == 1) {
    return L"The database file " + database +
           L" has 1 record whose active flag is damaged (neither 0 nor 1), " + first +
           L": it is shown among the deleted files (ViewX), where UnDelete makes it active again.";
  }
  return L"The database file " + database + L" has " + FromAnsi(GroupedNumber(walk.damagedFlags)) +
         L" records whose active flag is damaged (neither 0 nor 1), the first " + first +
         L": they are shown among the deleted files (ViewX), where UnDelete makes them active "
         L"again.";
}

// What start-up says about the database file's own state, in one text; empty when nothing needs
// saying. problem: whether it is damage that keeps files from being stored; repairable: whether
// Repair Database can mend it (never in a read-only vault).
struct DatabaseState {
  std::wstring text;
  bool problem = false;
  bool repairable = false;
};
DatabaseState DatabaseStateText(const WalkSummary& walk) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring walkText = WalkStateText(walk, database);
  const std::wstring flags = DamagedFlagsText(walk, database);
  if (walkText.empty()) return {flags, false, false};
  return {walkText + (flags.empty() ? L"" : L"\r\n\r\n" + flags), true,
          walk.end == WalkEnd::Damaged && !VaultIsReadOnly()};
}

// Says the database file's state once, over the shown window: damage that Repair Database mends
// with the offer to repair it now (the command then runs as from the Actions menu, without asking
// again), anything else as a refusal. A run that never shows its window says it without one.
void SayDatabaseState(const DatabaseState& state, HWND shownWindow) {
  if (!shownWindow || !state.repairable) {
    ShowMessageBox(state.text, kProgramTitle, kRefusalFlags);
    return;
  }
  const std::wstring offer = L"\r\n\r\n" + std::wstring(kRepairExplained) +
                             L" (Actions > Repair Database)\r\n\r\nRepair the database now?";
  if (ShowMessageBox(state.text + offer, kProgramTitle, kConfirmFlags) != IDOK) return;
  RepairDatabaseNow(MainWindowCommands());
  LoadList();
}

// What the user is told about a compaction that start-up found interrupted; empty when nothing
// needs saying.
std::wstring CompactionRecoveryText(const CompactionRecovery& recovery) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring copy = FromUtf8(CompactionCopyName());
  const std::wstring temp = FromUtf8(CompactionTempName());
  switch (recovery.outcome) {
    case CompactionRecoveryOutcome::NothingToDo:
      break;
    case CompactionRecoveryOutcome::TemporaryPutInPlace:
      return L"The last compaction of the database was interrupted before the compacted file "
             L"took the database file's place. It has now been put in place as\r\n" +
             database + L"\r\n\r\nThe copy made before compacting is " + copy;
    // Here neither file is known to be whole, so the message names both and, unlike the failed
    // replacement below, does not suggest renaming one.
    case CompactionRecoveryOutcome::TemporaryIncomplete:
      return L"The database file " + database +
             L" is missing or empty, and the file left by an interrupted compaction, " + temp +
             L", is incomplete, so it was not put in place.\r\n\r\nIt and the copy made before "
             L"compacting, " +
             copy + L", were left as they are: they may hold your records.";
    case CompactionRecoveryOutcome::ReplaceFailed:
      return L"The last compaction of the database was interrupted. The compacted file " + temp +
             L" could not be put in place as " + database + L" (" +
             FromAnsi(IoErrorText(recovery.io)) +
             L").\r\n\r\nTo get your records back, close the program and rename it to " + database +
             L".";
  }
  return std::wstring();
}

// What the user is told about a repair that start-up found interrupted between the two renames
// of its replacement; empty when nothing needs saying.
std::wstring RepairRecoveryText(const CompactionRecovery& recovery) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring temp = FromUtf8(RepairTempName());
  switch (recovery.outcome) {
    case CompactionRecoveryOutcome::NothingToDo:
      break;
    case CompactionRecoveryOutcome::TemporaryPutInPlace:
      return L"The last repair of the database was interrupted before the repaired file took the "
             L"database file's place. It has now been put in place as\r\n" +
             database;
    case CompactionRecoveryOutcome::TemporaryIncomplete:
      return L"The database file " + database +
             L" is missing or empty, and the file left by an interrupted repair, " + temp +
             L", is incomplete, so it was not put in place. It and the damaged file kept by the "
             L"repair were left as they are.";
    case CompactionRecoveryOutcome::ReplaceFailed:
      return L"The last repair of the database was interrupted. The repaired file " + temp +
             L" could not be put in place as " + database + L" (" +
             FromAnsi(IoErrorText(recovery.io)) +
             L").\r\n\r\nTo get your records back, close the program and rename it to " + database +
             L".";
  }
  return std::wstring();
}

// A line on the standard error handle, when the process has one.
void WriteStandardError(const std::wstring& text) {
  HANDLE report = GetStdHandle(STD_ERROR_HANDLE);
  if (report == nullptr || report == INVALID_HANDLE_VALUE) return;
  // A folder name that is not valid Unicode has no UTF-8 form; the ANSI one marks what it lacks.
  std::string bytes = ToUtf8(text + L"\r\n");
  if (bytes.empty()) bytes = ToAnsi(text + L"\r\n");
  DWORD written = 0;
  WriteFile(report, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Why the program cannot start, said once before anything else runs: in a message box, or, in a
// "quiet" run (no one to read a box) and when no box can be shown (no display), on the standard
// error handle.
void ReportStartFailure(const std::wstring& text) {
  if (!CommandLineNamesQuiet() && MessageBoxW(nullptr, text.c_str(), kProgramTitle,
                                              MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL)) {
    return;
  }
  WriteStandardError(text);
}

// The reason is set between parentheses in the middle of the message, so it is passed as a phrase
// without a full stop.
std::wstring UnwritableFolderText(const std::wstring& folder, const std::wstring& reason) {
  return L"Quillbay cannot write to its folder\r\n" + folder + L"\r\n(" + reason +
         L")\r\n\r\nQuillbay keeps its settings and your database beside the program, so it "
         L"needs a folder you can write to. Move the Quillbay folder to a folder you own (for "
         L"example in your Documents) and start quillbay.exe from there.";
}

}  // namespace

bool UseDataFolder() {
  const std::wstring folder = DataFolderPath();
  const std::string path = ToUtf8(folder);
  if (path.empty()) {
    ReportStartFailure(L"Quillbay cannot use its data folder\r\n" + folder +
                       L"\r\nbecause the folder's path is not valid Unicode text. Move the "
                       L"program to a folder with an ordinary name.");
    return false;
  }
  SetDataFolder(path);
  return true;
}

bool OwnPathsFit() {
  // The longest names the program makes beside itself and in its data folder.
  const std::wstring paths[] = {SettingsTempFile(), JournalFileName(ULONG_MAX),
                                TemporaryCopyName(DatabaseBackupName()), PreviousProgramPath()};
  for (const std::wstring& path : paths) {
    if (path.size() < MAX_PATH) continue;
    ReportStartFailure(
        L"Quillbay cannot work in its folder\r\n" + ExecutableFolder() +
        L"\r\nbecause the folder's path is too long: the names of its settings and database files "
        L"there would be longer than " +
        std::to_wstring(MAX_PATH - 1) +
        L" characters, which the system's settings functions cannot use. Move the Quillbay "
        L"folder to a folder with a shorter path and start quillbay.exe from there.");
    return false;
  }
  return true;
}

bool OpenVaultAccess() {
  const std::wstring data = DataFolderPath();
  CreateDirectoryW(data.c_str(), nullptr);
  std::wstring place, reason;
  for (const std::wstring& folder : {ExecutableFolder(), data}) {
    unsigned long error = 0;
    if (FolderWritable(folder, error)) continue;
    const DWORD attributes = GetFileAttributesW(folder.substr(0, folder.size() - 1).c_str());
    const bool fileInPlace =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    place = folder;
    reason = fileInPlace ? L"a file has the folder's name"
                         : L"it cannot be written: " + FromAnsi(IoErrorText(IoErrorOfWin32(error)));
    break;
  }
  if (place.empty()) {
    // A folder that can be written may still hold a database file that cannot (read-only, or no
    // rights to it). One that another program holds is not read-only: it is only busy.
    const std::wstring database = FromUtf8(DatabaseFileName());
    ScopedHandle probe(CreateFileW(database.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.IsValid() && GetLastError() == ERROR_ACCESS_DENIED) {
      place = database;
      reason =
          L"the database file cannot be written: " + FromAnsi(IoErrorText(IoError::AccessDenied));
    }
  }
  if (place.empty()) return true;
  // A run without a window exists only to store: it cannot, and says why.
  if (CommandLineNamesQuiet()) {
    ReportStartFailure(UnwritableFolderText(place, reason));
    return false;
  }
  SetVaultReadOnly(place, reason);
  return true;
}

void ReportNoWindow(unsigned long error) {
  const std::wstring text = L"Quillbay could not open its window (Win32 error " +
                            std::to_wstring(error) +
                            L"), so it did nothing: no file was stored. Start it on a desktop "
                            L"that is shown (under Wine, with a display).";
  // Whoever started a run that ended at once reads why here, with or without a box.
  WriteStandardError(text);
  if (!CommandLineNamesQuiet()) {
    MessageBoxW(nullptr, text.c_str(), kProgramTitle, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
  }
}

void RecoverDatabaseAtStartup() {
  // A read-only vault is only read: what a crash left in it stays for a run that can write it.
  const bool writable = !VaultIsReadOnly();
  const std::wstring compaction =
      writable ? CompactionRecoveryText(RecoverInterruptedCompaction()) : std::wstring();
  const std::wstring repair =
      writable ? RepairRecoveryText(RecoverInterruptedRepair()) : std::wstring();
  const DatabaseState database = DatabaseStateText(RecoverDatabase());
  if (writable) {
    RemoveStaleTemporaryCopies();
    RecoverWriteJournals();
  }
  if (CommandLineNamesQuiet()) {
    if (!compaction.empty()) NoteStartUpProblem(compaction);
    if (!repair.empty()) NoteStartUpProblem(repair);
    if (database.problem) {
      NoteStartUpProblem(database.text + (database.repairable
                                              ? L"\r\n\r\nActions > Repair Database in the "
                                                L"window repairs it."
                                              : L""));
    } else if (!database.text.empty()) {
      NoteStartUpFinding(database.text);
    }
    return;
  }
  if (!compaction.empty()) ShowMessageBox(compaction, L"Compact Database", kRefusalFlags);
  if (!repair.empty()) ShowMessageBox(repair, L"Repair Database", kRefusalFlags);
  if (!database.text.empty()) {
    SayAtStartUp([database](HWND shownWindow) { SayDatabaseState(database, shownWindow); });
  }
}
