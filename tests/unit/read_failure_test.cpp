// Failed reads: every operation is run with its Nth read failing, for every N, once more with
// the Nth read delivering fewer bytes than the file holds (without an error), and once more with
// a bad sector born under the Nth read's bytes (that read and every later one touching them
// fail). A failed read must never pass for the end of the file or for content: the operation
// reports failure, or it reports success with exactly the right result; nothing it reports done
// is wrong and nothing is lost.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/compaction.h"
#include "database/header_creation.h"
#include "database/list_loading.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/record_index.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/search_match.h"
#include "database/store_command.h"
#include "platform/test_hooks.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

class ReadFailureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    big = PatternBytes(kContentChunkSize + 99, 3);
    original = RecordBytes(1, 1, "small text", "c:\\docs\\a.txt") +
               RecordBytes(2, 0, PatternBytes(5000, 2), "c:\\docs\\b.txt") +
               RecordBytes(3, 1, big, "c:\\docs\\c.bin") +
               RecordBytes(4, 1, "last needle", "c:\\docs\\d.txt");
    WriteBytes(Database(), original);
    maxFileId = 4;
  }

  // Runs operation with every read of it failing in turn, each of the three ways; reset() puts
  // the files back first.
  void ForEveryRead(const std::function<void()>& reset, const std::function<void()>& operation) {
    reset();
    FailReadNumber(0);
    operation();
    const int reads = ReadsSeen();
    ASSERT_GT(reads, 0);
    const std::pair<ReadFault, const char*> faults[] = {
        {ReadFault::Error, "failing"}, {ReadFault::Short, "short"}, {ReadFault::BadSector, "bad"}};
    for (const auto& [fault, name] : faults) {
      for (int n = 1; n <= reads; ++n) {
        SCOPED_TRACE(std::string(name) + " read " + std::to_string(n));
        reset();
        FailReadNumber(n, fault);
        operation();
        HealReads();
      }
    }
  }

  static void HealReads() {
    FailReadNumber(0);
    FailReadsOfRange({}, 0, 0);
  }

  void PutOriginalBack() {
    WriteBytes(Database(), original);
    std::error_code ignored;
    (void)RemoveDiskFile(CompactionCopyName());  // may not be there
    (void)RemoveDiskFile(CompactionTempName());  // may not be there
  }

  std::string big;
  std::string original;
};

std::string Collected(int32_t id, IoError* result) {
  std::string content;
  *result = GetFileContent(id, [&](const uint8_t* data, size_t size) {
    content.append(reinterpret_cast<const char*>(data), size);
    return IoError::None;
  });
  return content;
}

TEST_F(ReadFailureTest, ContentReadIsWholeOrAFailure) {
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 IoError result = IoError::None;
                 const std::string content = Collected(3, &result);
                 EXPECT_NE(result, IoError::NotFound) << "a failed read is no missing record";
                 if (result == IoError::None) EXPECT_TRUE(content == big);
               });
}

TEST_F(ReadFailureTest, ContentWrittenToAFileIsWholeOrAFailure) {
  const std::string target = folder.File("restored.bin");
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 WriteBytes(target, "old");
                 const IoError result = WriteContentToFile(3, target);
                 EXPECT_NE(result, IoError::NotFound);
                 if (result == IoError::None) EXPECT_TRUE(ReadBytes(target) == big);
               });
}

// The index of a restore: a record it cannot reach, or a header it cannot read again, is never
// another record.
TEST_F(ReadFailureTest, IndexFindsTheRightRecordOrFails) {
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 RecordIndex index;
                 for (int32_t id : {4, 1}) {
                   RecordCursor record;
                   const IoError found = index.Find(id, record);
                   EXPECT_NE(found, IoError::NotFound) << "ID " << id;
                   if (found != IoError::None) continue;
                   EXPECT_EQ(record.header.FileID(), id);
                   std::string content;
                   const IoError read =
                       ReadContent(index.Open(), record, [&](const uint8_t* d, size_t n) {
                         content.append(reinterpret_cast<const char*>(d), n);
                         return IoError::None;
                       });
                   if (read == IoError::None) {
                     EXPECT_EQ(content, id == 4 ? "last needle" : "small text");
                   }
                 }
               });
}

TEST_F(ReadFailureTest, ListLoadIsWholeOrSaysItFailed) {
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 std::vector<int32_t> ids;
                 const IoError result =
                     LoadList({[&] { ids.clear(); },
                               [&](const FileHeader& header) { ids.push_back(header.FileID()); }},
                              0);
                 const std::vector<int32_t> all = {1, 3, 4};
                 if (result == IoError::None) {
                   EXPECT_EQ(ids, all);
                 } else {
                   EXPECT_LT(ids.size(), all.size()) << "a shorter list is reported";
                   EXPECT_TRUE(std::equal(ids.begin(), ids.end(), all.begin()));
                 }
               });
}

TEST_F(ReadFailureTest, SearchIsWholeOrSaysItFailed) {
  SearchQuery query;
  query.term = "needle";
  query.includeContent = true;
  query.textTypes = ".txt";
  query.lowerCase = [](std::string&) {};
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 std::vector<int32_t> found;
                 const IoError result = SearchDatabase(
                     query, [&](const FileHeader& header) { found.push_back(header.FileID()); });
                 if (result == IoError::None) {
                   EXPECT_EQ(found, std::vector<int32_t>{4});
                 } else {
                   EXPECT_TRUE(found.empty());
                 }
               });
}

TEST_F(ReadFailureTest, MarkingIsDoneOrReported) {
  ForEveryRead(
      [&] { PutOriginalBack(); },
      [&] {
        const IoError result = MarkRecords({4, 3}, 0);
        if (result == IoError::None) {
          HealReads();
          std::vector<int32_t> ids;
          EXPECT_EQ(LoadList({nullptr, [&](const FileHeader& h) { ids.push_back(h.FileID()); }}, 0),
                    IoError::None);
          EXPECT_EQ(ids, std::vector<int32_t>{1});
        }
      });
}

// A store whose reads fail (the database file's walk or the file being stored) stores nothing, or
// stores the file whole.
TEST_F(ReadFailureTest, StoreAppendsTheWholeFileOrNothing) {
  const std::string content = PatternBytes(kContentChunkSize + 7, 9);
  const std::string source = MakeSourceFile("new.bin", content);
  ForEveryRead([&] { PutOriginalBack(); },
               [&] {
                 maxFileId = 4;
                 FileHeader header;
                 if (CreateHeader(source, header) != IoError::None) return;
                 const AppendStatus status = AppendRecord(header);
                 if (status.Appended()) {
                   EXPECT_TRUE(ReadBytes(Database()) == original + HeaderBytes(header) + content);
                 } else {
                   EXPECT_TRUE(ReadBytes(Database()) == original);
                 }
               });
}

TEST_F(ReadFailureTest, CompactionCompactsWhollyOrLeavesEverythingAsItWas) {
  const std::string kept = RecordBytes(1, 1, "small text", "c:\\docs\\a.txt") +
                           RecordBytes(3, 1, big, "c:\\docs\\c.bin") +
                           RecordBytes(4, 1, "last needle", "c:\\docs\\d.txt");
  // A leftover ".tmp" that holds the records, so that the companion rule reads both files too.
  ForEveryRead(
      [&] {
        PutOriginalBack();
        WriteBytes(CompactionTempName(), kept);
      },
      [&] {
        const CompactionResult result =
            RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); });
        if (result.outcome == CompactionOutcome::Compacted) {
          EXPECT_TRUE(ReadBytes(Database()) == kept);
        } else {
          EXPECT_NE(result.outcome, CompactionOutcome::CompanionHoldsRecords)
              << "a failed read is no difference";
          EXPECT_NE(result.outcome, CompactionOutcome::DatabaseDamaged);
          EXPECT_TRUE(ReadBytes(Database()) == original);
        }
      });
}

}  // namespace
