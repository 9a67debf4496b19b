// The power-cut model of the in-memory disk: what a new start finds of flushed and unflushed
// writes, of names changed since the last flush, and that nothing changes once the power is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/memory/memory_disk.h"
#include "tests/unit/support/bad_sector_reads.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

constexpr size_t kSector = size_t(kMemoryDiskSector);
constexpr int kSeeds = 200;

std::string Bytes(const std::string& path) {
  const std::string* bytes = MemoryFileBytes(path);
  return bytes ? *bytes : "(missing)";
}

// Writes bytes at position of path, which must exist.
void WriteAt(const std::string& path, int64_t position, const std::string& bytes,
             bool flush = false) {
  DiskFile file;
  ASSERT_EQ(FileOpen(path, OpenMode::MustExist, file), IoError::None);
  ASSERT_EQ(FileSeek(file, position), IoError::None);
  ASSERT_EQ(FileWrite(file, bytes.data(), bytes.size()), IoError::None);
  if (flush) ASSERT_EQ(FileFlush(file), IoError::None);
  FileClose(file);
}

class MemoryDiskTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMemoryDisk(1 << 20); }
  void TearDown() override { ResetMemoryDisk(0); }
};

// A file written removed-on-close replaces a file of its name, is gone when closed while marked,
// and stays with what was written once the mark is off; a create-new open never opens a file
// that has the name.
TEST_F(MemoryDiskTest, RemovedOnCloseFileStaysOnlyOnceKept) {
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "not kept");
    PutMemoryFile("copy", "an earlier copy");
    DiskFile copy;
    ASSERT_EQ(FileOpen("copy", OpenMode::RemovedOnClose, copy), IoError::None);
    EXPECT_EQ(FileLength(copy), 0);
    ASSERT_EQ(FileWrite(copy, "new", 3), IoError::None);
    if (kept) EXPECT_EQ(FileRemoveOnClose(copy, false), IoError::None);
    FileClose(copy);
    EXPECT_EQ(Bytes("copy"), kept ? "new" : "(missing)");
  }
  DiskFile again;
  EXPECT_NE(FileOpen("copy", OpenMode::CreateNew, again), IoError::None);
  EXPECT_FALSE(again.IsOpen());
}

// Three sectors overwritten by three writes, none flushed: each sector is, after a cut, as the
// last flush left it or as the write left it, and across seeds the cut keeps none, all, and a
// later write without an earlier one.
TEST_F(MemoryDiskTest, UnflushedSectorsLandEachOnItsOwn) {
  const std::string old(3 * kSector, 'o');
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    ResetMemoryDisk(1 << 20);
    PutMemoryFile("f", old);
    PowerCutAt(-1, seed);
    for (size_t i = 0; i < 3; ++i) WriteAt("f", int64_t(i * kSector), std::string(kSector, 'n'));
    RestartAfterPowerCut();
    const std::string found = Bytes("f");
    ASSERT_EQ(found.size(), old.size());
    std::string shape;
    for (size_t i = 0; i < 3; ++i) {
      const std::string sector = found.substr(i * kSector, kSector);
      ASSERT_TRUE(sector == std::string(kSector, 'o') || sector == std::string(kSector, 'n'));
      shape += sector[0];
    }
    seen.insert(shape);
  }
  EXPECT_TRUE(seen.count("ooo") && seen.count("nnn") && seen.count("oon"));
}

// A sector that two unflushed writes touched holds the bytes of one of them as it left the whole
// sector, or the old ones: never half of the later write over the old bytes.
TEST_F(MemoryDiskTest, ASectorHoldsWhatOneWriteLeftInIt) {
  const std::string old(kSector, 'o');
  std::string first = old, second = old;
  first.replace(0, 10, 10, '1');
  second = first;
  second.replace(100, 10, 10, '2');
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    ResetMemoryDisk(1 << 20);
    PutMemoryFile("f", old);
    PowerCutAt(-1, seed);
    WriteAt("f", 0, std::string(10, '1'));
    WriteAt("f", 100, std::string(10, '2'));
    RestartAfterPowerCut();
    const std::string found = Bytes("f");
    ASSERT_TRUE(found == old || found == first || found == second);
    seen.insert(found);
  }
  EXPECT_EQ(seen.size(), 3u);
}

// Flushed bytes survive every cut; bytes appended after the flush are lost, kept, or kept in part
// with zeros where their sectors did not land, and the file is never shorter than at the flush.
TEST_F(MemoryDiskTest, AFlushKeepsWhatCameBeforeIt) {
  const std::string flushed(kSector + 7, 'f'), appended(2 * kSector, 'a');
  bool zeros = false, whole = false, cut = false;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    ResetMemoryDisk(1 << 20);
    PowerCutAt(-1, seed);
    DiskFile file;
    ASSERT_EQ(FileOpen("f", OpenMode::CreateIfMissing, file), IoError::None);
    ASSERT_EQ(FileWrite(file, flushed.data(), flushed.size()), IoError::None);
    ASSERT_EQ(FileFlush(file), IoError::None);
    ASSERT_EQ(FileWrite(file, appended.data(), appended.size()), IoError::None);
    FileClose(file);
    RestartAfterPowerCut();
    const std::string found = Bytes("f");
    ASSERT_GE(found.size(), flushed.size());
    ASSERT_LE(found.size(), flushed.size() + appended.size());
    ASSERT_EQ(found.substr(0, flushed.size()), flushed);
    for (size_t i = flushed.size(); i < found.size(); ++i) {
      ASSERT_TRUE(found[i] == 'a' || found[i] == '\0') << i;
      zeros = zeros || found[i] == '\0';
    }
    whole = whole || found == flushed + appended;
    cut = cut || found == flushed;
  }
  EXPECT_TRUE(zeros && whole && cut);
}

// Replacements not yet made durable are lost from the last one back, never a later one without
// an earlier one; a write-through replacement (ReplaceDiskFile) keeps itself and every name
// change before it.
TEST_F(MemoryDiskTest, NameChangesAreLostOnlyFromTheLast) {
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    ResetMemoryDisk(1 << 20);
    PutMemoryFile("x", "old x");
    PutMemoryFile("y", "old y");
    PutMemoryFile("new x", "new x");
    PutMemoryFile("new y", "new y");
    PowerCutAt(-1, seed);
    ASSERT_EQ(ReplaceHeldDiskFile("new x", "x", "aside", HeldFormerFile::Removed), IoError::None);
    ASSERT_EQ(ReplaceHeldDiskFile("new y", "y", "aside", HeldFormerFile::Removed), IoError::None);
    RestartAfterPowerCut();
    const std::string state = Bytes("x") + "," + Bytes("y");
    ASSERT_NE(state, "old x,new y");
    seen.insert(state);
  }
  EXPECT_EQ(seen.size(), 3u);

  for (uint32_t seed = 0; seed < 20; ++seed) {
    ResetMemoryDisk(1 << 20);
    PutMemoryFile("x", "old x");
    PutMemoryFile("new x", "new x");
    PutMemoryFile("new y", "new y");
    PowerCutAt(-1, seed);
    ASSERT_EQ(ReplaceHeldDiskFile("new x", "x", "aside", HeldFormerFile::Removed), IoError::None);
    ASSERT_EQ(ReplaceDiskFile("new y", "y"), IoError::None);
    RestartAfterPowerCut();
    EXPECT_EQ(Bytes("x") + "," + Bytes("y"), "new x,new y");
  }
}

// A file created and written but never flushed may be missing, empty or partly written after a
// cut; once flushed, it is there whole.
TEST_F(MemoryDiskTest, ACreatedFileNeedsAFlush) {
  const std::string content(3 * kSector, 'c');
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < kSeeds; ++seed) {
    for (bool flush : {false, true}) {
      ResetMemoryDisk(1 << 20);
      PowerCutAt(-1, seed);
      DiskFile file;
      ASSERT_EQ(FileOpen("new", OpenMode::CreateIfMissing, file), IoError::None);
      ASSERT_EQ(FileWrite(file, content.data(), content.size()), IoError::None);
      if (flush) ASSERT_EQ(FileFlush(file), IoError::None);
      FileClose(file);
      RestartAfterPowerCut();
      const std::string found = Bytes("new");
      if (flush) {
        ASSERT_EQ(found, content);
      } else {
        seen.insert(found == "(missing)" ? "missing"
                    : found.empty()      ? "empty"
                    : found == content   ? "whole"
                                         : "part");
      }
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"missing", "empty", "whole", "part"}));
}

// After the cut every change fails and changes nothing, while the file can still be read.
TEST_F(MemoryDiskTest, NothingChangesOnceThePowerIsOff) {
  PutMemoryFile("f", "before");
  PutMemoryFile("g", "other");
  PowerCutAt(1, 7);
  DiskFile file;
  ASSERT_EQ(FileOpen("f", OpenMode::MustExist, file), IoError::None);
  EXPECT_EQ(FileWrite(file, "B", 1), IoError::None);
  EXPECT_FALSE(MemoryDiskPowerIsOff());
  EXPECT_EQ(FileWrite(file, "E", 1), IoError::Other);
  EXPECT_TRUE(MemoryDiskPowerIsOff());
  EXPECT_EQ(FileFlush(file), IoError::Other);
  EXPECT_EQ(FileSetEnd(file), IoError::Other);
  char read[6];
  size_t got = 0;
  ASSERT_EQ(FileSeek(file, 0), IoError::None);
  EXPECT_EQ(FileRead(file, read, sizeof read, &got), IoError::None);
  EXPECT_EQ(std::string(read, got), "Before");
  FileClose(file);
  EXPECT_EQ(RemoveDiskFile("g"), IoError::Other);
  EXPECT_EQ(ReplaceDiskFile("g", "f"), IoError::Other);
  EXPECT_EQ(FileOpen("h", OpenMode::CreateIfMissing, file), IoError::Other);
  EXPECT_EQ(MemoryDiskChanges(), 7);
  RestartAfterPowerCut();
  EXPECT_TRUE(Bytes("f") == "before" || Bytes("f") == "Before");
  EXPECT_EQ(Bytes("g"), "other");
  EXPECT_FALSE(IsExistingFile("h"));
}

// The flat disk's folders are the parts of its names before a separator.
TEST_F(MemoryDiskTest, AFolderIsWhatANameContinuesAfterASeparator) {
  PutMemoryFile("c:\\data\\notes.txt", "x");
  PutMemoryFile("/tmp/box/file", "x");
  struct Case {
    std::string path;
    DiskEntryKind kind;
  } cases[] = {
      {"c:\\data\\notes.txt", DiskEntryKind::File},
      {"c:\\data", DiskEntryKind::Folder},
      {"c:\\data\\", DiskEntryKind::Folder},
      {"c:", DiskEntryKind::Folder},
      {"c:\\dat", DiskEntryKind::Missing},
      {"/tmp/box/", DiskEntryKind::Folder},
      {"/tmp", DiskEntryKind::Folder},
      {"/tmp/box/file/", DiskEntryKind::Missing},
      {"", DiskEntryKind::Missing},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskEntryKindOf(c.path), c.kind) << c.path;
}

// The test hooks' bad sector on the in-memory disk.
TEST_F(MemoryDiskTest, ReadsOverTheBadRangeFailEveryTime) {
  ExpectReadsOverTheBadRangeFail("bad", "sound");
}

// The store's backup copies are written on threads of their own while the store's thread writes
// the database file: every call takes the disk's lock, so that each file ends whole. Here three
// threads make copies as those threads do (created removed on close, written in chunks, kept,
// closed) while this one writes a file of its own.
TEST_F(MemoryDiskTest, FilesWrittenOnSeveralThreadsAtOnceEndWhole) {
  const std::string content = PatternBytes(20000);
  constexpr size_t kThreads = 3, kCopiesEach = 4, kChunk = 512;
  const auto writeInChunks = [&](DiskFile& file) {
    for (size_t at = 0; at < content.size(); at += kChunk) {
      const size_t size = std::min(kChunk, content.size() - at);
      if (FileWrite(file, content.data() + at, size) != IoError::None) return false;
    }
    return true;
  };
  const auto copyName = [](size_t thread, size_t copy) {
    return "/data/copy" + std::to_string(thread) + "_" + std::to_string(copy);
  };
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t c = 0; c < kCopiesEach; ++c) {
        DiskFile copy;
        const bool kept =
            FileOpen(copyName(t, c), OpenMode::RemovedOnClose, copy) == IoError::None &&
            writeInChunks(copy) && FileFlush(copy) == IoError::None &&
            FileRemoveOnClose(copy, false) == IoError::None;
        if (!kept) ++failures[t];
        FileClose(copy);
      }
    });
  }
  DiskFile database;
  ASSERT_EQ(FileOpen("/data/database", OpenMode::CreateIfMissing, database), IoError::None);
  for (size_t i = 0; i < kThreads * kCopiesEach; ++i) EXPECT_TRUE(writeInChunks(database));
  FileClose(database);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t c = 0; c < kCopiesEach; ++c) {
      EXPECT_TRUE(Bytes(copyName(t, c)) == content) << copyName(t, c);
    }
  }
  std::string all;
  for (size_t i = 0; i < kThreads * kCopiesEach; ++i) all += content;
  EXPECT_TRUE(Bytes("/data/database") == all);
}

}  // namespace
