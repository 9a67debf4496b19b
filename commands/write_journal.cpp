#include "commands/write_journal.h"

#include <cstdio>
#include <cwctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/file_walk.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "platform/disk_paths.h"
#include "platform/file.h"
#include "platform/folder_listing.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"

namespace {

// A journal line: its kind, then its fields separated by blanks, the path last. The path is UTF-8
// with every control character and "%" written as %XX, so that a line never breaks inside one.
enum class EntryKind : char { NewFile = 'N', Kept = 'K', Temporary = 'T', BackupCopy = 'B' };

std::string Escaped(const std::wstring& path) {
  std::string out;
  for (unsigned char c : ToUtf8(path)) {
    if (c < 0x20 || c == '%') {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

std::wstring Unescaped(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return FromUtf8(bytes);
}

// This process's journal, open from a command's first entry to its end.
struct OpenJournal {
  DiskFile file;
  std::wstring name;
};
OpenJournal& Journal() {
  static OpenJournal journal;
  return journal;
}

void WriteEntry(const std::string& line) {
  OpenJournal& journal = Journal();
  if (!journal.file.IsOpen()) {
    journal.name = JournalFileName(CurrentProcessId());
    if (FileOpen(ToUtf8(journal.name), OpenMode::Emptied, journal.file) != IoError::None) {
      return;  // the write goes on unjournaled, as before
    }
  }
  // A journal that cannot be written leaves the next start less to remove, nothing worse.
  (void)FileWrite(journal.file, line.data(), line.size());
}

std::string Line(EntryKind kind, const std::string& fields, const std::wstring& path) {
  return std::string(1, char(kind)) + " " + (fields.empty() ? "" : fields + " ") + Escaped(path) +
         "\n";
}

// ---- recovery ----------------------------------------------------------------------------------

struct Entry {
  EntryKind kind = EntryKind::Kept;
  int64_t time = 0;  // NewFile: when the entry was written, in file time ticks
  int32_t id = 0;    // BackupCopy: the record's File ID
  std::wstring path;
};

std::vector<Entry> ReadEntries(DiskFile& file) {
  std::string bytes;
  std::vector<char> chunk(64 * 1024);
  size_t got = 0;
  while (FileRead(file, chunk.data(), chunk.size(), &got) == IoError::None && got > 0) {
    bytes.append(chunk.data(), got);
  }
  std::vector<Entry> entries;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = bytes.substr(start, end - start);
    if (line.size() < 3 || line[1] != ' ') continue;
    Entry entry;
    entry.kind = EntryKind(line[0]);
    std::string rest = line.substr(2);
    const auto takeField = [&rest]() -> std::string {
      const size_t blank = rest.find(' ');
      std::string field = rest.substr(0, blank);
      rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
      return field;
    };
    try {
      switch (entry.kind) {
        case EntryKind::NewFile:
          entry.time = int64_t(std::stoull(takeField(), nullptr, 16));
          break;
        case EntryKind::BackupCopy:
          entry.id = int32_t(std::stol(takeField()));
          break;
        case EntryKind::Kept:
        case EntryKind::Temporary:
          break;
        default:
          continue;
      }
    } catch (const std::exception&) {
      continue;  // a line a kill cut short
    }
    entry.path = Unescaped(rest);
    if (!entry.path.empty()) entries.push_back(entry);
  }
  return entries;
}

// The entry at a journaled path, in the long form that passes the MAX_PATH limit.
std::string EntryPath(const std::wstring& path) { return ToUtf8(LongPathForm(path)); }

bool IsPlainFile(const DiskEntryFacts& facts) {
  return !(facts.attributes & (disk_attribute::kFolder | disk_attribute::kLink));
}

// A new file that a kill between its create and its mark left: still empty, and created at the
// time of its entry (a file system may round that time down by up to two seconds).
void RemoveUnmarkedNewFile(const Entry& entry) {
  const std::string path = EntryPath(entry.path);
  const std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(path);
  if (!facts || !IsPlainFile(*facts) || facts->size != 0) return;
  constexpr int64_t kSecond = 10000000;  // file time ticks
  if (facts->created + 2 * kSecond < entry.time || facts->created > entry.time + 60 * kSecond) {
    return;
  }
  (void)RemoveDiskFile(path);  // best effort, like every removal of a leftover
}

// A temporary of ours: one that another running copy writes is held open, and its removal fails.
void RemoveTemporary(const Entry& entry) {
  const std::string path = EntryPath(entry.path);
  const std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(path);
  if (!facts || !IsPlainFile(*facts) || (facts->attributes & disk_attribute::kReadOnly)) return;
  (void)RemoveDiskFile(path);
}

// The File IDs of every record of the held database file; nothing when the walk does not reach
// the file's end (records past damage are unknown).
std::optional<std::set<int32_t>> StoredFileIds(Database& db) {
  std::set<int32_t> ids;
  db.position = 0;
  if (ScanRecords(db, [&](const RecordCursor& record) {
        ids.insert(record.header.FileID());
        return Visit::Continue;
      }) != IoError::None) {
    return std::nullopt;
  }
  if (WalkWholeFile(db).end != WalkEnd::AtEnd) return std::nullopt;
  return ids;
}

// Removes the leftovers a journal names; false when it must be kept for a later start.
bool RecoverJournal(const std::vector<Entry>& entries, Database& db, bool databaseHeld) {
  std::set<std::wstring> kept;
  for (const Entry& entry : entries) {
    if (entry.kind == EntryKind::Kept) kept.insert(entry.path);
  }
  std::optional<std::set<int32_t>> ids;
  bool idsRead = false;
  bool keepJournal = false;
  for (const Entry& entry : entries) {
    switch (entry.kind) {
      case EntryKind::NewFile:
        if (!kept.count(entry.path)) RemoveUnmarkedNewFile(entry);
        break;
      case EntryKind::Temporary:
        if (!kept.count(entry.path)) RemoveTemporary(entry);
        break;
      case EntryKind::BackupCopy:
        if (!idsRead) {
          idsRead = true;
          if (databaseHeld) {
            ids = StoredFileIds(db);
          } else if (db.openError == IoError::NotFound) {
            ids.emplace();  // no database file: no records
          }
        }
        if (!ids) {
          keepJournal = true;
        } else if (!ids->count(entry.id)) {
          // A copy is read-only when its original was; it goes all the same.
          (void)SetDiskFileAttributes(EntryPath(entry.path), disk_attribute::kNormal);
          (void)RemoveDiskFile(EntryPath(entry.path));
        }
        break;
      case EntryKind::Kept:
        break;
    }
  }
  return !keepJournal;
}

}  // namespace

std::wstring JournalFileName(unsigned long processId) {
  return FromUtf8(DatabaseFileName()) + L"." + std::to_wstring(processId) +
         own_names::Wide(own_names::kJournalSuffix);
}

bool IsJournalName(const std::wstring& name) {
  const std::wstring database = FromUtf8(DatabaseFileName());
  const std::wstring prefix = NameOfPath(database) + L".";
  const std::wstring suffix = own_names::Wide(own_names::kJournalSuffix);
  if (name.size() <= prefix.size() + suffix.size()) return false;
  const std::wstring digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return SameNameIgnoringCase(name.substr(0, prefix.size()), prefix) &&
         SameNameIgnoringCase(name.substr(name.size() - suffix.size()), suffix) &&
         digits.find_first_not_of(L"0123456789") == std::wstring::npos;
}

void JournalNewFile(const std::wstring& path) {
  char time[24];
  snprintf(time, sizeof time, "%llx", static_cast<unsigned long long>(SystemClockTicks()));
  WriteEntry(Line(EntryKind::NewFile, time, path));
}

void JournalKept(const std::wstring& path) {
  WriteEntry(Line(EntryKind::Kept, std::string(), path));
}

void JournalTemporary(const std::wstring& path) {
  WriteEntry(Line(EntryKind::Temporary, std::string(), path));
}

void JournalBackupCopy(int32_t id, const std::wstring& path) {
  WriteEntry(Line(EntryKind::BackupCopy, std::to_string(id), path));
}

void SettleWriteJournal() {
  OpenJournal& journal = Journal();
  if (!journal.file.IsOpen()) return;
  // A journal that keeps entries no longer needed only makes the next start look at more files.
  if (FileSeek(journal.file, 0) == IoError::None) (void)FileSetEnd(journal.file);
}

void FlushWriteJournal() {
  OpenJournal& journal = Journal();
  // Without the flush a power cut may leave a copy unjournaled; the store goes on as before.
  if (journal.file.IsOpen()) (void)FileFlush(journal.file);
}

void EndWriteJournal() {
  OpenJournal& journal = Journal();
  if (!journal.file.IsOpen()) return;
  FileClose(journal.file);
  (void)RemoveDiskFile(ToUtf8(journal.name));  // one left is read and removed at the next start
}

void RecoverWriteJournals() {
  const std::wstring folder = DataFolderPath();
  const std::optional<std::vector<std::wstring>> names =
      ListFolderFiles(folder, own_names::Wide(own_names::kJournalSuffix), 0);
  if (!names) return;
  Database db;
  bool databaseHeld = false;
  for (const std::wstring& name : *names) {
    if (!IsJournalName(NameOfPath(name))) continue;
    // The journal of a process that still runs is held open by it.
    DiskFile journal;
    if (FileOpen(EntryPath(name), OpenMode::MustExist, journal) != IoError::None) continue;
    const std::vector<Entry> entries = ReadEntries(journal);
    if (!databaseHeld && db.openError == IoError::None) {
      databaseHeld = OpenDatabaseFile(db, DatabaseFileName(), OpenMode::MustExist);
    }
    const bool recovered = RecoverJournal(entries, db, databaseHeld);
    FileClose(journal);
    if (recovered) (void)RemoveDiskFile(EntryPath(name));
  }
  if (databaseHeld) CloseDatabase(db);
}
