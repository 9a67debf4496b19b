// The File ID index of a command: one walk finds the same record as a walk per ID (the first of
// duplicates), and past a damaged FileSize the records the list shows there, its content streams
// out whole, the database file is
// held while the index is open, and a file created new is never an existing file overwritten.
#include "database/record_index.h"

#include <gtest/gtest.h>

#include <string>

#include "database/record_content.h"
#include "database/record_marking.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

class RecordIndexTest : public EngineTest {
 protected:
  // The record found by the index, written to a new file; "<none>" when the ID matches nothing.
  std::string ContentThroughIndex(RecordIndex& index, int32_t id) {
    RecordCursor record;
    if (index.Find(id, record) != IoError::None) return "<none>";
    lastFound = record.header;
    const std::string target = folder.File("out" + std::to_string(++written_));
    DiskFile file;
    EXPECT_EQ(FileOpen(target, OpenMode::CreateNew, file), IoError::None);
    EXPECT_EQ(WriteContentTo(index.Open(), record, file), IoError::None);
    FileClose(file);
    return ReadBytes(target);
  }

  FileHeader lastFound;  // the header of the record ContentThroughIndex found last

 private:
  int written_ = 0;
};

TEST_F(RecordIndexTest, FindsWhatAWalkPerIdFinds) {
  FileHeader damaged = MakeHeader(9, 1, 1 << 30);  // points past the end: the walk ends there
  WriteBytes(Database(), RecordBytes(5, 1, "first") + RecordBytes(5, 1, "second!") +
                             RecordBytes(6, 0, "") + RecordBytes(7, 1, PatternBytes(3 << 20)) +
                             HeaderBytes(damaged) + RecordBytes(8, 1, "after the damage"));
  RecordIndex index;
  EXPECT_EQ(ContentThroughIndex(index, 7), PatternBytes(3 << 20));
  EXPECT_EQ(ContentThroughIndex(index, 5), "first");
  EXPECT_EQ(lastFound.FileID(), 5);
  EXPECT_EQ(ContentThroughIndex(index, 6), "") << "deleted records are read the same way";
  EXPECT_EQ(ContentThroughIndex(index, 8), "after the damage") << "found past the damage";
  EXPECT_EQ(ContentThroughIndex(index, 4), "<none>");
}

TEST_F(RecordIndexTest, HoldsTheDatabaseUntilClosed) {
  WriteBytes(Database(), RecordBytes(1, 1, "one"));
  RecordIndex index;
  EXPECT_EQ(MarkRecordDeleted(1), IoError::SharingViolation);
  index.Close();
  RecordCursor record;
  EXPECT_EQ(index.Find(1, record), IoError::NotFound);
  EXPECT_EQ(MarkRecordDeleted(1), IoError::None);

  DiskFile holder;
  ASSERT_EQ(FileOpen(Database(), OpenMode::MustExist, holder), IoError::None);
  RecordIndex refused;
  EXPECT_EQ(refused.Find(1, record), IoError::SharingViolation);
  EXPECT_EQ(refused.Error(), IoError::SharingViolation);
  FileClose(holder);
}

TEST_F(RecordIndexTest, CreateNewNeverOpensAnExistingFile) {
  const std::string existing = MakeSourceFile("existing.txt", "the user's own file");
  DiskFile file;
  EXPECT_NE(FileOpen(existing, OpenMode::CreateNew, file), IoError::None);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(existing), "the user's own file");
  EXPECT_NE(FileOpen(folder.File("no such folder/x.txt"), OpenMode::CreateNew, file),
            IoError::None);
}

}  // namespace
