#include "commands/search.h"

#include <string>

#include "commands/command_host.h"
#include "database/record_engine.h"
#include "database/search_match.h"
#include "state/ansi_text.h"

void SearchFiles(CommandEnv& env) {
  CommandHost& host = env.host;
  SettingsRecord& settings = env.settings;
  const std::wstring typed = host.AskForText(L"Search Dialog", settings.SearchTerm);
  if (typed.empty()) return;

  std::string term = ToAnsi(typed);
  LowerCaseAnsi(term);
  settings.SearchTerm = FromAnsi(term).substr(0, kSettingTextMax);

  SearchQuery query;
  query.term = ToAnsi(settings.SearchTerm);
  query.viewDeleted = settings.ViewDeleted;
  query.includeContent = settings.IncludeContent == 1;
  query.textTypes = ToAnsi(settings.FileType_TXT);
  query.lowerCase = LowerCaseAnsi;

  const std::unique_ptr<CommandProgress> progress = host.StartProgress(L"Searching");
  query.progress = [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); };
  IoError searched = IoError::None;
  host.WithoutRedraw([&] {
    host.ClearRows();
    searched = SearchDatabase(query, [&host](const FileHeader& header) { host.AddRow(header); });
  });
  progress->Hide();
  if (searched == IoError::SharingViolation) {
    host.ShowMessageBox(FromUtf8(DatabaseInUseText()), L"Search Dialog", kRefusalFlags);
  } else if (searched != IoError::None) {
    host.ShowMessageBox(L"The search could not read the database file " +
                            FromUtf8(DatabaseFileName()) + L" (" + FromAnsi(IoErrorText(searched)) +
                            L"): the list shows only the files found before that point.",
                        L"Search Dialog", kRefusalFlags);
  } else if (progress->Cancelled()) {
    host.ShowMessageBox(
        L"The search was cancelled: the list shows only the files found before that.",
        L"Search Dialog", kReportFlags);
  }
}
