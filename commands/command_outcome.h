// What one run of a command could not do, and how far a cancelled run got: collected while the
// run goes on and said once, in one message box, when it has ended. Storing, restoring and
// deleting each own one for their run; nothing of it outlives the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/command_host.h"

class CommandOutcome {
 public:
  struct Entry {
    std::wstring path;
    std::wstring reason;  // empty: the list's heading says why
  };

  // A run whose failures fall into lists numbered from 0 (said in that order); gap stands between
  // a path and its "(reason)" in a line.
  CommandOutcome(size_t lists, std::wstring gap);

  // A paragraph said before the lists, after the ones noted before it (how far a cancelled run
  // got, the database file held by another program).
  void Note(const std::wstring& text);
  // The text said above list's lines, and what follows them (a line break, for a report whose
  // lists stand further apart).
  void SetHeading(size_t list, const std::wstring& heading,
                  const std::wstring& after = std::wstring());
  // One more failure in list.
  void Add(size_t list, const std::wstring& path, const std::wstring& reason = std::wstring());

  const std::vector<std::wstring>& Notes() const { return notes_; }
  const std::vector<Entry>& Entries(size_t list) const { return lists_[list].entries; }
  bool Failed() const;  // a list holds an entry
  bool Empty() const { return notes_.empty() && !Failed(); }

  // "path" + gap + "(reason)", or the path alone.
  std::wstring Line(const Entry& entry) const;
  // The notes and then each list that holds entries, its heading over at most kReportLinesMax of
  // its lines (ReportLines) and what follows them, one paragraph each, with a blank line between
  // paragraphs.
  std::wstring Text() const;
  // Shows Text under caption, with kRefusalFlags when a list holds an entry and kReportFlags for
  // notes alone; nothing when the run did all it was asked.
  void Report(CommandHost& host, const std::wstring& caption) const;

 private:
  struct List {
    std::wstring heading;
    std::wstring after;
    std::vector<Entry> entries;
  };
  std::vector<std::wstring> notes_;
  std::vector<List> lists_;
  std::wstring gap_;
};
