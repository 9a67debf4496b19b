#include "commands/search.h"

#include <windows.h>

#include <string>

#include "database/record_engine.h"
#include "database/search_match.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "ui/file_list.h"
#include "ui/long_operation.h"
#include "ui/message_boxes.h"

namespace {

// The system's lower-casing of ANSI text, as the haystack and the term are compared.
void LowerAnsi(std::string& text) {
  if (!text.empty()) CharLowerBuffA(text.data(), DWORD(text.size()));
}

}  // namespace

void SearchFiles() {
  const std::wstring typed = ShowInputBoxOverMainWindow(L"Search Dialog", Settings.SearchTerm);
  if (typed.empty()) return;

  std::string term = ToAnsi(typed);
  LowerAnsi(term);
  Settings.SearchTerm = FromAnsi(term).substr(0, kSettingTextMax);

  SearchQuery query;
  query.term = ToAnsi(Settings.SearchTerm);
  query.viewDeleted = Settings.ViewDeleted;
  query.includeContent = Settings.IncludeContent == 1;
  query.textTypes = ToAnsi(Settings.FileType_TXT);
  query.lowerCase = LowerAnsi;

  LongOperation progress(L"Searching");
  query.progress = [&](int64_t done, int64_t total) { return progress.StepBytes(done, total); };
  IoError searched = IoError::None;
  WithoutRedraw([&] {
    ClearList();
    searched = SearchDatabase(query, [](const FileHeader& header) { AddFileToListView(header); });
  });
  progress.Hide();
  if (searched == IoError::SharingViolation) {
    ShowMessageBox(FromUtf8(DatabaseInUseText()), L"Search Dialog", kRefusalFlags);
  } else if (searched != IoError::None) {
    ShowMessageBox(L"The search could not read the database file " + FromUtf8(DatabaseFileName()) +
                       L" (" + FromAnsi(IoErrorText(searched)) +
                       L"): the list shows only the files found before that point.",
                   L"Search Dialog", kRefusalFlags);
  } else if (progress.Cancelled()) {
    ShowMessageBox(L"The search was cancelled: the list shows only the files found before that.",
                   L"Search Dialog", kReportFlags);
  }
}
