/*
 * Runs one search from prompt to report: the typed term is lower-cased and kept in Settings, a
 * query is built from it and the view settings, and each header found becomes a list row during
 * the walk. The way the walk ended then picks at most one message box.
 */
#include "commands/search.h"

#include <windows.h>

#include <string>

#include "commands/command_host.h"
#include "database/record_engine.h"
#include "database/search_match.h"
#include "state/ansi_text.h"
#include "state/settings.h"

namespace {

// The system's lower-casing of ANSI text, as the haystack and the term are compared.
void LowerAnsi(std::string& text) {
  if (!text.empty()) CharLowerBuffA(text.data(), DWORD(text.size()));
}

}  // namespace

void SearchFiles() {
  const std::wstring typed = Host().AskForText(L"Search Dialog", Settings.SearchTerm);
  // An empty answer leaves the remembered term and the rows now listed untouched.
  if (typed.empty()) return;

  std::string term = ToAnsi(typed);
  LowerAnsi(term);
  Settings.SearchTerm = FromAnsi(term).substr(0, kSettingTextMax);

  SearchQuery query;
  // Taken from the setting, not from term, so a term cut to kSettingTextMax is searched exactly as
  // it is remembered.
  query.term = ToAnsi(Settings.SearchTerm);
  query.viewDeleted = Settings.ViewDeleted;
  query.includeContent = Settings.IncludeContent == 1;
  query.textTypes = ToAnsi(Settings.FileType_TXT);
  query.lowerCase = LowerAnsi;

  const std::unique_ptr<CommandProgress> progress = Host().StartProgress(L"Searching");
  query.progress = [&](int64_t done, int64_t total) { return progress->StepBytes(done, total); };
  IoError searched = IoError::None;
  Host().WithoutRedraw([&] {
    // The old rows go before the walk starts, so a search that fails or is cancelled never mixes
    // them with new ones.
    Host().ClearRows();
    searched = SearchDatabase(query, [](const FileHeader& header) { Host().AddRow(header); });
  });
  progress->Hide();
  // Errors are tested before the cancel: a search with both reports only the error.
  if (searched == IoError::SharingViolation) {
    Host().ShowMessageBox(FromUtf8(DatabaseInUseText()), L"Search Dialog", kRefusalFlags);
  } else if (searched != IoError::None) {
    Host().ShowMessageBox(L"The search could not read the database file " +
                              FromUtf8(DatabaseFileName()) + L" (" +
                              FromAnsi(IoErrorText(searched)) +
                              L"): the list shows only the files found before that point.",
                          L"Search Dialog", kRefusalFlags);
  } else if (progress->Cancelled()) {
    Host().ShowMessageBox(
        L"The search was cancelled: the list shows only the files found before that.",
        L"Search Dialog", kReportFlags);
  }
}
