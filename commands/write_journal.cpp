#include "commands/write_journal.h"

#include <windows.h>

#include <cwctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/disk_paths.h"
#include "platform/folder_listing.h"
#include "database/file_walk.h"
#include "database/own_file_names.h"
#include "database/record_engine.h"
#include "database/record_scan.h"
#include "platform/path_parts.h"
#include "platform/win32/scoped_handles.h"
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

uint64_t Ticks(const FILETIME& time) {
  return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// This process's journal, open from a command's first entry to its end.
struct OpenJournal {
  ScopedHandle file;
  std::wstring name;
};
OpenJournal& Journal() {
  static OpenJournal journal;
  return journal;
}

void WriteEntry(const std::string& line) {
  OpenJournal& journal = Journal();
  if (!journal.file.IsValid()) {
    journal.name = JournalFileName(GetCurrentProcessId());
    journal.file.Reset(CreateFileW(journal.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!journal.file.IsValid()) return;  // the write goes on unjournaled, as before
  }
  DWORD written = 0;
  WriteFile(journal.file.Get(), line.data(), DWORD(line.size()), &written, nullptr);
}

std::string Line(EntryKind kind, const std::string& fields, const std::wstring& path) {
  return std::string(1, char(kind)) + " " + (fields.empty() ? "" : fields + " ") + Escaped(path) +
         "\n";
}

// ---- recovery ----------------------------------------------------------------------------------

struct Entry {
  EntryKind kind = EntryKind::Kept;
  uint64_t time = 0;  // NewFile: when the entry was written
  int32_t id = 0;     // BackupCopy: the record's File ID
  std::wstring path;
};

std::vector<Entry> ReadEntries(HANDLE file) {
  std::string bytes;
  char chunk[64 * 1024];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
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
          entry.time = std::stoull(takeField(), nullptr, 16);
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

bool IsPlainFile(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// A new file that a kill between its create and its mark left: still empty, and created at the
// time of its entry (a file system may round that time down by up to two seconds).
void RemoveUnmarkedNewFile(const Entry& entry) {
  const std::wstring path = LongPathForm(entry.path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
  if (!IsPlainFile(data) || data.nFileSizeHigh != 0 || data.nFileSizeLow != 0) return;
  constexpr uint64_t kSecond = 10000000;  // file time ticks
  const uint64_t created = Ticks(data.ftCreationTime);
  if (created + 2 * kSecond < entry.time || created > entry.time + 60 * kSecond) return;
  DeleteFileW(path.c_str());
}

// A temporary of ours: one that another running copy writes is held open, and DeleteFileW fails.
void RemoveTemporary(const Entry& entry) {
  const std::wstring path = LongPathForm(entry.path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
  if (!IsPlainFile(data) || (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return;
  DeleteFileW(path.c_str());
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
          SetFileAttributesW(LongPathForm(entry.path).c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(LongPathForm(entry.path).c_str());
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
  const auto sameText = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
  };
  const std::wstring digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return sameText(name.substr(0, prefix.size()), prefix) &&
         sameText(name.substr(name.size() - suffix.size()), suffix) &&
         digits.find_first_not_of(L"0123456789") == std::wstring::npos;
}

void JournalNewFile(const std::wstring& path) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  char time[24];
  snprintf(time, sizeof time, "%llx", static_cast<unsigned long long>(Ticks(now)));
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
  if (!journal.file.IsValid()) return;
  LARGE_INTEGER start{};
  SetFilePointerEx(journal.file.Get(), start, nullptr, FILE_BEGIN);
  SetEndOfFile(journal.file.Get());
}

void FlushWriteJournal() {
  OpenJournal& journal = Journal();
  if (journal.file.IsValid()) FlushFileBuffers(journal.file.Get());
}

void EndWriteJournal() {
  OpenJournal& journal = Journal();
  if (!journal.file.IsValid()) return;
  journal.file.Reset(nullptr);
  DeleteFileW(journal.name.c_str());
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
    ScopedHandle journal(CreateFileW(LongPathForm(name).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!journal.IsValid()) continue;
    const std::vector<Entry> entries = ReadEntries(journal.Get());
    if (!databaseHeld && db.openError == IoError::None) {
      databaseHeld = OpenDatabaseFile(db, DatabaseFileName(), OpenMode::MustExist);
    }
    if (!RecoverJournal(entries, db, databaseHeld)) continue;
    journal.Reset(nullptr);
    DeleteFileW(LongPathForm(name).c_str());
  }
  if (databaseHeld) CloseDatabase(db);
}
