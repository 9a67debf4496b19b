/*
 * Searches the records of one view for a term, first in text built from the header, then in the
 * stored content where the record's type allows it. SearchDatabase makes one scan and gives each
 * record in the view a fresh StreamMatcher. Header text and content chunks go through that same
 * matcher, so a match may span the two, and reading ends as soon as the term is found.
 */
#include "database/search_match.h"

#include <algorithm>

#include "database/record_engine.h"
#include "database/record_scan.h"

std::string HeaderHaystack(const FileHeader& header, const LowerCaseProcedure& lowerCase) {
  std::string haystack = header.OriginalPath() + ' ' + header.FileDate() + ' ' +
                         header.StorageDate() + ' ' + header.Description();
  lowerCase(haystack);
  return haystack;
}

bool IsTextType(std::string_view originalPath, std::string_view textTypes,
                const LowerCaseProcedure& lowerCase) {
  // Only the final component is examined, so a dot in a folder name is not taken for the start of
  // an extension.
  const std::string name = FileNameOfPath(originalPath);
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  lowerCase(extension);
  return !textTypes.empty() && textTypes.find(extension) != std::string_view::npos;
}

StreamMatcher::StreamMatcher(std::string searchTerm) : term(std::move(searchTerm)) {
  // An empty term matches at once; this also keeps Feed from computing term.size() - 1 on a size
  // of 0, which would wrap around.
  found = term.empty();
}

void StreamMatcher::Feed(std::string_view piece) {
  if (found || piece.empty()) return;
  const size_t keep = term.size() - 1;
  // A match that starts in the tail ends within the first term.size() - 1 bytes of the piece.
  std::string seam = tail;
  // With term "abcd", tail "xab" and piece "cde", keep is 3 and the seam "xabcde" holds the match
  // that neither part has alone.
  seam.append(piece.substr(0, keep));
  if (seam.find(term) != std::string::npos || piece.find(term) != std::string_view::npos) {
    found = true;
    return;
  }
  if (piece.size() >= keep) {
    tail.assign(piece.substr(piece.size() - keep));
  } else {
    // A piece shorter than keep cannot fill the tail by itself, so older bytes stay: for "abcd",
    // tail "xab" plus piece "c" is trimmed to "abc".
    tail.append(piece);
    tail.erase(0, tail.size() - std::min(tail.size(), keep));
  }
}

IoError SearchDatabase(const SearchQuery& query,
                       const std::function<void(const FileHeader&)>& onMatch) {
  Database db;
  if (!OpenDatabase(db)) return db.openError;
  bool stopped = false;
  auto stopAsked = [&](int64_t done) {
    // Once progress has asked for a stop the answer sticks, and progress is not called again.
    stopped = stopped || (query.progress && query.progress(done, db.length));
    return stopped;
  };
  IoError failure = IoError::None;
  const IoError walked = ScanRecords(db, [&](const RecordCursor& record) {
    const FileHeader& header = record.header;
    if (stopAsked(record.headerAt)) return Visit::Stop;
    if (!ShownInView(header.ActiveFlag(), query.viewDeleted)) return Visit::Continue;
    StreamMatcher matcher(query.term);
    matcher.Feed(HeaderHaystack(header, query.lowerCase));
    if (!matcher.Found() && query.includeContent &&
        IsTextType(header.OriginalPath(), query.textTypes, query.lowerCase)) {
      // The sink stops the read once the term is found (or a stop is asked); the walk itself
      // moves to the next header whatever the read did. Only a failure of the read itself, which
      // leaves the content unsearched, ends the search.
      int64_t done = record.ContentAt();
      bool sinkStopped = false;
      const IoError read = ReadContent(db, record, [&](const uint8_t* data, size_t size) {
        matcher.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
        done += int64_t(size);
        sinkStopped = matcher.Found() || stopAsked(done);
        return sinkStopped ? IoError::Cancelled : IoError::None;
      });
      if (read != IoError::None && !sinkStopped) {
        failure = read;
        return Visit::Stop;
      }
    }
    // A stop asked during the content read arrives here; the matcher is checked first in the sink,
    // so the term was not found by then.
    if (stopped) return Visit::Stop;
    if (matcher.Found()) onMatch(header);
    return Visit::Continue;
  });
  CloseDatabase(db);
  // Visit::Stop carries no cause, so a failed content read is reported from failure ahead of the
  // scan's result.
  return failure != IoError::None ? failure : walked;
}
