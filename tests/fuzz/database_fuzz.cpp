// libFuzzer target: arbitrary bytes as a database file, walked, listed, read back, marked and
// rewritten by the record engine, checking the engine's invariants after every step:
//  - nothing crashes and the walk never moves backwards or visits more headers than fit;
//  - content comes back exactly FileSize bytes long: the file's bytes, then zeros past its end;
//  - reading never changes the file;
//  - marking changes only the record's 4-byte ActiveFlag, a header rewrite only its 500 bytes.
//
// The test suite runs it briefly over tests/fuzz/corpus. For a longer run, after
// scripts/build.sh native, from the repository's folder:
//   mkdir -p /tmp/qb-corpus && build/native/database_fuzz -max_len=8192 -runs=2000000 \
//       -artifact_prefix=/tmp/qb-corpus/ /tmp/qb-corpus tests/fuzz/corpus
// New inputs and findings go to the first folder, so the committed corpus stays as it is;
// -max_total_time=SECONDS bounds the run by time instead of by count.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/record_engine.h"

namespace {

constexpr int64_t kHeader = header_layout::kHeaderSize;
// Content checks and file writes are done for records up to this size; larger ones are counted.
constexpr int64_t kCheckedContent = 1 << 16;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The folder's path with its trailing slash, in plain storage so that it outlives every static
// object when the exit handler removes the folder.
char folderPath[256];

void RemoveFolder() {
  for (const char* name : {"_torveldata.bin", "restored"}) {
    char path[sizeof folderPath + 32];
    std::snprintf(path, sizeof path, "%s%s", folderPath, name);
    std::remove(path);
  }
  rmdir(folderPath);
}

// A folder of its own, in memory where the machine has /dev/shm (the engine flushes every write,
// which a disk would make slow), removed when the fuzzer exits.
const char* Folder() {
  if (folderPath[0] != 0) return folderPath;
  const char* temp = std::getenv("TMPDIR");
  for (const char* base : {"/dev/shm", temp ? temp : "/tmp", "/tmp"}) {
    std::snprintf(folderPath, sizeof folderPath, "%s/qb-fuzz-XXXXXX", base);
    if (mkdtemp(folderPath) != nullptr) {
      std::strcat(folderPath, "/");
      std::atexit(RemoveFolder);
      return folderPath;
    }
  }
  Require(false, "a temporary folder can be made");
  return folderPath;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  Require(bool(out), "the database file can be written");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Seen {
  int64_t offset;
  FileHeader header;
};

// The walk, with its own checks of the position and of the bytes each header reads as.
std::vector<Seen> Walk(const std::string& file) {
  const int64_t length = int64_t(file.size());
  std::vector<Seen> seen;
  Database db;
  Require(OpenDatabase(db), "the database opens");
  Require(db.length == length, "the length is measured right");
  int64_t last = -1;
  ScanRecords(db, [&] {
    Require(db.currentRecord > last, "each header lies after the one before");
    Require(db.currentRecord < length, "headers start inside the file");
    Require(db.position == db.currentRecord + kHeader, "the position follows the header");
    Require(db.nextRecord >= db.position, "a record never ends before its header does");
    last = db.currentRecord;
    seen.push_back({db.currentRecord, CurrentHeader});
    return Visit::Continue;
  });
  Require(db.position >= last, "the walk ends at or after its last header");
  CloseDatabase(db);
  Require(int64_t(seen.size()) <= length / kHeader + 1, "no more headers than fit");
  for (const Seen& record : seen) {
    std::string expected = file.substr(size_t(record.offset), size_t(kHeader));
    expected.resize(size_t(kHeader), '\0');
    Require(std::memcmp(record.header.bytes.data(), expected.data(), size_t(kHeader)) == 0,
            "a header reads as the file's bytes, zero past the end");
  }
  return seen;
}

// The bytes a record's content must read as: the file's bytes up to its end, then zeros.
void CheckContent(const std::string& file, const Seen& record) {
  const int64_t size = std::max<int32_t>(record.header.FileSize(), 0);
  const int64_t start = record.offset + kHeader;
  int64_t at = 0;
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  const bool matched = GetFileContent(record.header.FileID(), [&](const uint8_t* data, size_t n) {
    Require(n > 0 && n <= kContentChunkSize, "chunks are bounded");
    const int64_t inFile = std::clamp<int64_t>(int64_t(file.size()) - (start + at), 0, int64_t(n));
    if (inFile > 0) {
      Require(std::memcmp(data, file.data() + start + at, size_t(inFile)) == 0,
              "content equals the file's bytes");
    }
    // Zeros past the end; beyond kCheckedContent only the ends of each chunk, to keep huge sizes
    // quick.
    const size_t zeroPart = n - size_t(inFile);
    const uint8_t* zeroStart = data + inFile;
    if (at + int64_t(n) <= kCheckedContent || zeroPart <= 128) {
      Require(std::memcmp(zeroStart, zeros.data(), zeroPart) == 0, "zeros past the end");
    } else {
      Require(std::memcmp(zeroStart, zeros.data(), 64) == 0 &&
                  std::memcmp(zeroStart + zeroPart - 64, zeros.data(), 64) == 0,
              "zeros past the end");
    }
    at += int64_t(n);
    return IoError::None;
  });
  Require(matched, "a seen ID is found");
  Require(at == size, "content is exactly FileSize bytes");
  Require(CurrentHeader.bytes == record.header.bytes, "the found header is the first with its ID");
}

void CheckWrittenContent(const std::string& file, const Seen& record) {
  const int64_t size = std::max<int32_t>(record.header.FileSize(), 0);
  if (size > kCheckedContent) return;
  const std::string target = std::string(Folder()) + "restored";
  Require(WriteContentToFile(record.header.FileID(), target) == IoError::None, "content writes");
  const std::string written = ReadFile(target);
  Require(int64_t(written.size()) == size, "the written file is FileSize bytes");
  const int64_t start = record.offset + kHeader;
  const size_t inFile = size_t(std::clamp<int64_t>(int64_t(file.size()) - start, 0, size));
  const std::string expected = (inFile > 0 ? file.substr(size_t(start), inFile) : std::string()) +
                               std::string(size_t(size) - inFile, '\0');
  Require(written == expected, "the written file equals the content");
}

// After writing a header over the record at offset: only [offset, offset + 500) may differ, and
// it must hold exactly `header`; a header cut short by the end is now whole.
void CheckOnlyHeaderChanged(const std::string& before, int64_t offset, const FileHeader& header) {
  const std::string after = ReadFile(DatabaseFileName());
  const int64_t end = offset + kHeader;
  Require(int64_t(after.size()) == std::max<int64_t>(int64_t(before.size()), end),
          "a rewrite changes the length only to complete a cut-short header");
  Require(after.compare(0, size_t(offset), before, 0, size_t(offset)) == 0,
          "bytes before the header are unchanged");
  Require(std::memcmp(after.data() + offset, header.bytes.data(), size_t(kHeader)) == 0,
          "the header holds what was written");
  if (end < int64_t(before.size())) {
    Require(after.compare(size_t(end), std::string::npos, before, size_t(end)) == 0,
            "bytes after the header are unchanged");
  }
}

void CheckMark(const std::string& file, const Seen& record, bool active) {
  WriteFile(DatabaseFileName(), file);
  FileHeader expected = record.header;
  expected.SetActiveFlag(active ? 1 : 0);
  const IoError result =
      active ? MarkRecordActive(record.header.FileID()) : MarkRecordDeleted(record.header.FileID());
  Require(result == IoError::None, "a seen record can be marked");
  // The header read equals the file's bytes (see Walk), so only the flag's 4 bytes can differ.
  CheckOnlyHeaderChanged(file, record.offset, expected);
}

void CheckDescriptionRewrite(const std::string& file, const Seen& record, const uint8_t* data,
                             size_t size) {
  WriteFile(DatabaseFileName(), file);
  Database db;
  Require(OpenDatabase(db), "the database opens");
  Require(FindRecord(db, record.header.FileID()), "a seen ID is found");
  Require(db.currentRecord == record.offset, "FindRecord stops at the first header with the ID");
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 120));
  CurrentHeader.SetDescription(text);
  const FileHeader written = CurrentHeader;
  Require(RewriteHeader(db) == IoError::None, "the header can be rewritten");
  CloseDatabase(db);
  CheckOnlyHeaderChanged(file, record.offset, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDataFolder(Folder());
  const std::string file(reinterpret_cast<const char*>(data), size);
  WriteFile(DatabaseFileName(), file);

  const std::vector<Seen> seen = Walk(file);
  for (int32_t view : {0, 1}) {
    std::vector<int32_t> ids;
    LoadList({[] {}, [&](const FileHeader& header) { ids.push_back(header.FileID()); }}, view);
    std::vector<int32_t> expected;
    for (const Seen& record : seen) {
      if (record.header.ActiveFlag() == 1 - view) expected.push_back(record.header.FileID());
    }
    Require(ids == expected, "each view lists exactly its flag, in file order");
    if (!seen.empty()) {
      Require(CurrentHeader.bytes == seen.back().header.bytes, "LoadList leaves the last header");
    }
  }

  // The first record of each of the first few IDs.
  std::vector<const Seen*> firsts;
  for (const Seen& record : seen) {
    if (firsts.size() == 4) break;
    const bool known = std::any_of(firsts.begin(), firsts.end(), [&](const Seen* first) {
      return first->header.FileID() == record.header.FileID();
    });
    if (!known) firsts.push_back(&record);
  }
  for (const Seen* record : firsts) {
    CheckContent(file, *record);
    CheckWrittenContent(file, *record);
  }
  Require(ReadFile(DatabaseFileName()) == file, "reading never changes the database file");

  if (!firsts.empty()) {
    const Seen& target = *firsts[size % firsts.size()];
    CheckMark(file, target, false);
    CheckMark(file, target, true);
    CheckDescriptionRewrite(file, target, data, size);
  }
  return 0;
}
