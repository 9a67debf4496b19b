#include "database/record_finding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/record_seal.h"

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

using header_layout::Field;

// The text of a field when a NUL ends it inside the field; false when none does.
bool TerminatedText(const FileHeader& header, Field field, std::string* text) {
  const uint8_t* start = header.bytes.data() + field.offset;
  const void* nul = std::memchr(start, 0, size_t(field.width));
  if (!nul) return false;
  text->assign(reinterpret_cast<const char*>(start),
               size_t(static_cast<const uint8_t*>(nul) - start));
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int Digits(const std::string& text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "2010-03-05  14:07:09" of a real calendar time.
bool IsDateTimeText(const std::string& text) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[11] != ' ' ||
      text[14] != ':' || text[17] != ':') {
    return false;
  }
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 12, 2), minute = Digits(text, 15, 2);
  const int second = Digits(text, 18, 2);
  return year >= 1601 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// A drive path (c:\...) or a path on another computer (\\host\share...), of bytes a file name
// may hold.
bool IsFullPathText(const std::string& path) {
  const bool drive = path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\';
  const bool share = path.size() >= 5 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
  if (!drive && !share) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20 || byte == 0x7F || std::strchr("\"*<>?|", path[i]) != nullptr) return false;
    if (path[i] == ':' && i != 1) return false;
  }
  return true;
}

// A cheap look at the bytes where a header might start, before the whole header is judged:
// the seal's tag, or the start of a full path.
bool MayStartHeader(const uint8_t* bytes) {
  const uint8_t* tag = bytes + header_layout::kSealTag.offset;
  if (tag[0] == 'Q' && tag[1] == 'B' && tag[2] == 'S' && tag[3] == kSealLayoutVersion) return true;
  return (IsLetter(char(bytes[0])) && bytes[1] == ':' && bytes[2] == '\\') ||
         (bytes[0] == '\\' && bytes[1] == '\\');
}

bool Trusted(const FileHeader& header) { return SealVouchesFor(header) || PlausibleHeader(header); }

int64_t EndOf(int64_t at, const FileHeader& header) {
  return at + kHeaderSize + std::max<int32_t>(header.FileSize(), 0);
}

// Whether a whole trusted header starts at position (*trusted).
IoError TrustedHeaderAt(Database& db, int64_t position, bool* trusted) {
  *trusted = false;
  if (position + kHeaderSize > db.length) return IoError::None;
  FileHeader header;
  if (IoError error = ReadAt(db, position, header.bytes.data(), size_t(kHeaderSize));
      error != IoError::None) {
    return error;
  }
  *trusted = Trusted(header);
  return IoError::None;
}

// Whether the header read at position may start a record found past a damaged place: its seal
// vouches for it, or it follows the strict rules and its record ends at a trusted header or at
// the file's end.
IoError StartsRecordPastDamage(Database& db, const FileHeader& header, int64_t position,
                               bool* starts) {
  *starts = false;
  if (header.FileSize() < 0) return IoError::None;
  if (SealVouchesFor(header)) {
    *starts = true;
    return IoError::None;
  }
  if (!PlausibleHeader(header)) return IoError::None;
  const int64_t end = EndOf(position, header);
  if (end == db.length) {
    *starts = true;
    return IoError::None;
  }
  return end < db.length ? TrustedHeaderAt(db, end, starts) : IoError::None;
}

// The first position from `from` on (below `before`) where a record found past a damaged place
// starts (*found; db.length when there is none). The file is read in chunks, each with the
// header's width of the next one, so that every position is judged from memory first.
IoError NextRecordStart(Database& db, int64_t from, int64_t before, const FindingVisits& visits,
                        int64_t* found, bool* stopped) {
  *found = db.length;
  const int64_t chunk = int64_t(kContentChunkSize);
  std::vector<uint8_t> window;
  for (int64_t base = from; base < before && base + kHeaderSize <= db.length; base += chunk) {
    if (visits.progress && visits.progress(base, db.length)) {
      *stopped = true;
      return IoError::None;
    }
    const int64_t size = std::min<int64_t>(chunk + kHeaderSize - 1, db.length - base);
    window.resize(size_t(size));
    if (IoError error = ReadAt(db, base, window.data(), window.size()); error != IoError::None) {
      return error;
    }
    const int64_t last = std::min<int64_t>({chunk, size - kHeaderSize + 1, before - base});
    for (int64_t i = 0; i < last; ++i) {
      if (!MayStartHeader(window.data() + i)) continue;
      FileHeader header;
      std::memcpy(header.bytes.data(), window.data() + i, size_t(kHeaderSize));
      bool starts = false;
      if (IoError error = StartsRecordPastDamage(db, header, base + i, &starts);
          error != IoError::None) {
        return error;
      }
      if (starts) {
        *found = base + i;
        return IoError::None;
      }
    }
  }
  return IoError::None;
}

// How the walk judges the header at a position.
enum class Judgement { Keep, KeepCutShort, KeepUnconfirmed, Damaged };

// The rules of record_finding.h for the header read at position; pastDamage: the walk has
// crossed a damaged place.
IoError Judge(Database& db, const FileHeader& header, int64_t position, bool pastDamage,
              const FindingVisits& visits, Judgement* judgement, bool* stopped) {
  *judgement = Judgement::Damaged;
  if (position + kHeaderSize > db.length || header.FileSize() < 0) return IoError::None;
  const int64_t end = EndOf(position, header);
  if (end > db.length) {
    // The seal covers FileSize: the file was cut. A header without it may have a FileSize grown
    // by damage, and is kept cut short only when no record starts after it.
    if (SealVouchesFor(header)) {
      *judgement = Judgement::KeepCutShort;
      return IoError::None;
    }
    if (pastDamage || !PlausibleHeader(header)) return IoError::None;
    int64_t inside = db.length;
    if (IoError error = NextRecordStart(db, position + 1, db.length, visits, &inside, stopped);
        error != IoError::None || *stopped) {
      return error;
    }
    if (inside == db.length) *judgement = Judgement::KeepCutShort;
    return IoError::None;
  }
  if (SealVouchesFor(header)) {
    *judgement = Judgement::Keep;
    return IoError::None;
  }
  if (pastDamage && !PlausibleHeader(header)) return IoError::None;
  bool endsAtHeader = end == db.length;
  if (!endsAtHeader) {
    if (IoError error = TrustedHeaderAt(db, end, &endsAtHeader); error != IoError::None) {
      return error;
    }
  }
  if (endsAtHeader) {
    *judgement = Judgement::Keep;
    return IoError::None;
  }
  if (pastDamage) return IoError::None;
  int64_t inside = db.length;
  if (IoError error = NextRecordStart(db, position + 1, end, visits, &inside, stopped);
      error != IoError::None || *stopped) {
    return error;
  }
  if (inside >= end) *judgement = Judgement::KeepUnconfirmed;
  return IoError::None;
}

}  // namespace

bool SealVouchesFor(const FileHeader& header) {
  return HeaderSealState(header) == SealState::Intact && header.FileSize() >= 0;
}

bool PlausibleHeader(const FileHeader& header) {
  using namespace header_layout;
  std::string path, ext, fileDate, storageDate, description;
  if (!TerminatedText(header, kOriginalPath, &path) || !TerminatedText(header, kFileExt, &ext) ||
      !TerminatedText(header, kFileDate, &fileDate) ||
      !TerminatedText(header, kStorageDate, &storageDate) ||
      !TerminatedText(header, kDescription, &description)) {
    return false;
  }
  return IsFullPathText(path) && ext == ExtensionOfPath(path) && IsDateTimeText(fileDate) &&
         IsDateTimeText(storageDate) && header.FileSize() >= 0 && header.FileID() >= 1;
}

bool WalkStoppedShort(const Database& db, const RecordCursor& last) {
  return last.headerAt >= 0 && (last.header.FileSize() < 0 || last.End() != db.length);
}

IoError FindRecordAlsoPastDamage(Database& db, int32_t id, RecordCursor& found) {
  db.position = 0;
  const IoError walked = FindRecord(db, id, found);
  if (walked != IoError::NotFound) return walked;
  bool matched = false;
  FindingVisits visits;
  visits.record = [&](const FoundRecord& record) {
    matched = record.pastDamage && record.record.header.FileID() == id;
    if (matched) found = record.record;
    return matched ? Visit::Stop : Visit::Continue;
  };
  FindingSummary summary;
  if (IoError error = FindRecords(db, visits, &summary); error != IoError::None) return error;
  if (!matched) return IoError::NotFound;
  db.position = found.ContentAt();
  return IoError::None;
}

IoError FindRecords(Database& db, const FindingVisits& visits, FindingSummary* summary) {
  *summary = FindingSummary();
  bool pastDamage = false;
  int64_t position = 0;
  while (position < db.length) {
    if (visits.progress && visits.progress(position, db.length)) {
      summary->stopped = true;
      return IoError::None;
    }
    FoundRecord found;
    found.record.headerAt = position;
    if (IoError error = ReadAt(db, position, found.record.header.bytes.data(), size_t(kHeaderSize));
        error != IoError::None) {
      return error;
    }
    Judgement judgement = Judgement::Damaged;
    if (IoError error = Judge(db, found.record.header, position, pastDamage, visits, &judgement,
                              &summary->stopped);
        error != IoError::None || summary->stopped) {
      return error;
    }
    if (judgement != Judgement::Damaged) {
      found.cutShort = judgement == Judgement::KeepCutShort;
      found.unconfirmed = judgement == Judgement::KeepUnconfirmed;
      found.pastDamage = pastDamage;
      found.present =
          std::min<int64_t>(found.record.header.FileSize(), db.length - found.record.ContentAt());
      ++summary->records;
      if (visits.record && visits.record(found) == Visit::Stop) {
        summary->stopped = true;
        return IoError::None;
      }
      position = std::min(found.record.End(), db.length);
      continue;
    }
    int64_t next = db.length;
    if (IoError error =
            NextRecordStart(db, position + 1, db.length, visits, &next, &summary->stopped);
        error != IoError::None || summary->stopped) {
      return error;
    }
    if (summary->firstDamageAt < 0) summary->firstDamageAt = position;
    ++summary->unclaimedRanges;
    summary->unclaimedBytes += next - position;
    if (visits.unclaimed && visits.unclaimed(position, next - position) == Visit::Stop) {
      summary->stopped = true;
      return IoError::None;
    }
    pastDamage = true;
    position = next;
  }
  return IoError::None;
}
