#include "commands/command_outcome.h"

#include <algorithm>
#include <utility>

#include "commands/report_texts.h"

CommandOutcome::CommandOutcome(size_t lists, std::wstring gap)
    : lists_(lists), gap_(std::move(gap)) {}

void CommandOutcome::Note(const std::wstring& text) { notes_.push_back(text); }

void CommandOutcome::SetHeading(size_t list, const std::wstring& heading,
                                const std::wstring& after) {
  lists_[list].heading = heading;
  lists_[list].after = after;
}

void CommandOutcome::Add(size_t list, const std::wstring& path, const std::wstring& reason) {
  lists_[list].entries.push_back({path, reason});
}

bool CommandOutcome::Failed() const {
  return std::any_of(lists_.begin(), lists_.end(),
                     [](const List& list) { return !list.entries.empty(); });
}

std::wstring CommandOutcome::Line(const Entry& entry) const {
  return entry.reason.empty() ? entry.path : entry.path + gap_ + L"(" + entry.reason + L")";
}

std::wstring CommandOutcome::Text() const {
  std::vector<std::wstring> paragraphs = notes_;
  for (const List& list : lists_) {
    if (list.entries.empty()) continue;
    std::vector<std::wstring> lines;
    lines.reserve(list.entries.size());
    for (const Entry& entry : list.entries) lines.push_back(Line(entry));
    paragraphs.push_back(list.heading + L"\r\n" + ReportLines(lines) + list.after);
  }
  std::wstring text;
  for (const std::wstring& paragraph : paragraphs) {
    text += (text.empty() ? L"" : L"\r\n\r\n") + paragraph;
  }
  return text;
}

void CommandOutcome::Report(CommandHost& host, const std::wstring& caption) const {
  if (Empty()) return;
  host.ShowMessageBox(Text(), caption, Failed() ? kRefusalFlags : kReportFlags);
}
