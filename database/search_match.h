// Search over the database file: the header text a record is searched by, the rule that says whose
// content is searched too, a matcher that finds a term in text delivered in pieces, and the walk
// that hands the matching records of one view to the caller. Portable: lower-casing follows rules
// the caller supplies (the system's ANSI rules in the program); nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "database/file_header.h"
#include "platform/file.h"

// Lower-cases ANSI text in place.
using LowerCaseProcedure = std::function<void(std::string& text)>;

// OriginalPath + " " + FileDate + " " + StorageDate + " " + Description (each up to its NUL),
// lower-cased. File ID, size and FileExt are not part of it.
std::string HeaderHaystack(const FileHeader& header, const LowerCaseProcedure& lowerCase);

// Whether a record's content is searched: the extension of originalPath (from the last "." of its
// final component, dot included, lower-cased; empty without a dot) occurs in textTypes. An empty
// extension occurs in every non-empty textTypes; an empty textTypes holds nothing.
bool IsTextType(std::string_view originalPath, std::string_view textTypes,
                const LowerCaseProcedure& lowerCase);

// Finds term (plain byte comparison) in a text fed piece by piece, also where it spans the
// boundary between two pieces. Keeps at most term.size() - 1 bytes besides the term.
struct StreamMatcher {
  explicit StreamMatcher(std::string searchTerm);
  void Feed(std::string_view piece);
  bool Found() const { return found; }

 private:
  std::string term;
  std::string tail;  // the last term.size() - 1 bytes fed (fewer at the start)
  bool found = false;
};

struct SearchQuery {
  std::string term;         // already lower-cased; searched as it stands
  int32_t viewDeleted = 0;  // the view searched, as for LoadList (ShownInView)
  bool includeContent = false;
  std::string textTypes;  // FileType_TXT, e.g. ".txt.bat.inc.bas"
  LowerCaseProcedure lowerCase;
  // Told the bytes of the database file walked (at every header and after every content chunk);
  // returning true ends the walk there. May be empty.
  std::function<bool(int64_t done, int64_t total)> progress;
};

// One walk of the database file: for every record of the view whose haystack (the header text,
// then, for a text-type record with includeContent, its content exactly as stored, streamed in
// chunks) contains the term, onMatch gets its header. Records outside the view are skipped
// unread. A walk that progress ends has handed over the matches before that point only.
// Returns None when every record was searched (or progress stopped the walk); otherwise why not:
// the database could not be opened (nothing matched), or a read failed (the matches before it
// were handed over, the records from it on were not searched).
IoError SearchDatabase(const SearchQuery& query,
                       const std::function<void(const FileHeader&)>& onMatch);
