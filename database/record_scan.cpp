#include "database/record_scan.h"

#include <vector>

namespace {

constexpr int64_t kHeaderSize = header_layout::kHeaderSize;

// The walk's read-ahead: one block of the file from which the headers that lie in it are taken,
// so that a walk over many small records makes one read per block instead of a seek and a read
// per header. A header outside it refills it at that header. The block starts at
// kSmallestBlock; it doubles, up to kLargestBlock, after a block that held more than one header,
// and halves after one that held a single header, so a walk over records larger than the block
// soon reads little more than their headers again.
//
// A block also holds the content between its headers, which the walk never needs: a bad sector
// there must not cost the records after it. So a block read that fails (an error, or fewer bytes
// than the file holds) is no failure of the walk: each header inside the span that block would
// have covered is read alone, as a walk without read-ahead reads it, and only a failure of that
// read is the header's. Past that span the walk reads blocks again, starting small: one bad
// sector costs one failed block read and the single reads across its span, not the read-ahead
// for the rest of a large file, and no further read touches the span's bytes in blocks.
class HeaderBlock {
 public:
  // Copies the header at `at` into header: from the block when it lies there and the file is
  // unchanged since the block was read, otherwise from a block read anew at `at`, or from a read
  // of that header alone where a block read failed.
  IoError Read(Database& db, int64_t at, uint8_t* header) {
    if (!Holds(db, at)) {
      if (at < singleUntil) return ReadAt(db, at, header, size_t(kHeaderSize));
      if (headersTaken > 1) size = std::min(size * 2, kLargestBlock);
      if (headersTaken == 1) size = std::max(size / 2, kSmallestBlock);
      headersTaken = 0;
      if (Fill(db, at) != IoError::None) {
        singleUntil = at + int64_t(bytes.size());
        bytes.clear();
        size = kSmallestBlock;
        return ReadAt(db, at, header, size_t(kHeaderSize));
      }
    }
    ++headersTaken;
    std::copy_n(bytes.begin() + (at - start), kHeaderSize, header);
    return IoError::None;
  }

 private:
  static constexpr int64_t kSmallestBlock = 4096;
  static constexpr int64_t kLargestBlock = 1 << 20;

  // Whether the whole header at `at` lies in the block, and no write through the engine nor a
  // change of the file's length came after the block was read.
  bool Holds(const Database& db, int64_t at) const {
    return !bytes.empty() && db.writes == writes && db.length == length && at >= start &&
           at + kHeaderSize <= start + int64_t(bytes.size());
  }

  // Reads the block at `at`, as far as the file goes but always one whole header (ReadAt fills
  // the part past the end with zeros).
  IoError Fill(Database& db, int64_t at) {
    bytes.resize(size_t(std::clamp(db.length - at, kHeaderSize, size)));
    start = at;
    writes = db.writes;
    length = db.length;
    return ReadAt(db, at, bytes.data(), bytes.size());
  }

  std::vector<uint8_t> bytes;
  int64_t start = 0;
  int64_t writes = 0;  // db.writes when the block was read
  int64_t length = 0;  // db.length when the block was read
  int64_t size = kSmallestBlock;
  int headersTaken = 0;     // headers taken from the block since it was read
  int64_t singleUntil = 0;  // the end of the span of a failed block: headers before it read alone
};

}  // namespace

// Invariant 4: one 500-byte write at the start of the cursor's header; the content and every
// other record stay as they were.
IoError WriteHeaderInPlace(Database& db, const RecordCursor& record) {
  if (!db.file.IsOpen()) return db.openError == IoError::None ? IoError::NotFound : db.openError;
  if (record.headerAt < 0) return IoError::NotFound;
  if (db.file.readOnly) return IoError::AccessDenied;
  const IoError error =
      WriteAt(db, record.headerAt, record.header.bytes.data(), size_t(kHeaderSize));
  db.position = record.ContentAt();
  // A header that was cut short by the end of the file is now whole.
  db.length = std::max(db.length, db.position);
  return error;
}

// Invariant 5: every step of the walk moves the position forward by at least the 500 header bytes
// (the block too is read only at the header it is needed for), and a FileSize that is negative or
// points past the end ends the walk. Positions are 64-bit, so no 32-bit FileSize can wrap them.
IoError ScanRecords(Database& db, const std::function<Visit(const RecordCursor&)>& visit) {
  if (!db.file.IsOpen()) return IoError::None;
  RecordCursor record;
  HeaderBlock block;
  while (db.position < db.length) {
    const int64_t start = db.position;
    if (IoError error = block.Read(db, start, record.header.bytes.data()); error != IoError::None) {
      return error;
    }
    record.headerAt = start;
    db.position = record.ContentAt();
    if (visit(record) == Visit::Stop || record.header.FileSize() < 0) return IoError::None;
    db.position = record.End();
  }
  return IoError::None;
}

IoError ReadContent(Database& db, const RecordCursor& record, const ContentSink& sink) {
  const int64_t start = record.ContentAt();
  const int64_t end = record.End();
  if (record.headerAt < 0 || end <= start) return IoError::None;
  const int64_t inFile = std::clamp<int64_t>(db.length - start, 0, end - start);
  const IoError read = ReadInChunks(db.file, start, inFile, [&](const uint8_t* data, size_t size) {
    return sink ? sink(data, size) : IoError::None;
  });
  if (read != IoError::None) return read;
  // The part past the end of the file reads as zeros, handed out from one shared block, so a
  // record that claims far more than the file holds needs no buffer for them.
  static const std::vector<uint8_t> zeros(kContentChunkSize, 0);
  for (int64_t at = start + inFile; at < end;) {
    const size_t size = size_t(std::min<int64_t>(end - at, int64_t(kContentChunkSize)));
    at += int64_t(size);
    if (sink) {
      if (IoError error = sink(zeros.data(), size); error != IoError::None) return error;
    }
  }
  return IoError::None;
}

IoError FindRecord(Database& db, int32_t id, RecordCursor& found) {
  bool matched = false;
  const IoError read = ScanRecords(db, [&](const RecordCursor& record) {
    matched = record.header.FileID() == id;
    if (matched) found = record;
    return matched ? Visit::Stop : Visit::Continue;
  });
  if (read != IoError::None) return read;
  return matched ? IoError::None : IoError::NotFound;
}

IoError RewriteHeader(Database& db, const RecordCursor& record) {
  const IoError error = WriteHeaderInPlace(db, record);
  return error == IoError::None ? FileFlush(db.file) : error;
}
