// The one write-whole-then-replace of the platform layer, on the in-memory disk: a write that fails
// or is stopped at any step leaves the target as it was and no temporary, and a name that another
// file holds is never touched. (Power cuts through it: power_cut_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "platform/memory/memory_disk.h"
#include "platform/test_hooks.h"
#include "platform/whole_file_write.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// Runs WriteWholeThenReplace into write errors, failing steps and names already held. Steps builds
// a plan that succeeds by itself; a test then breaks one thing and compares the target with kOld.
// The disk and the armed write failure live outside the fixture, so TearDown clears both.
const std::string kTarget = "folder/target";
const std::string kTemporary = "folder/target.part";
const std::string kOld = "the old content";

class WholeFileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMemoryDisk(int64_t(1) << 24);
    PutMemoryFile(kTarget, kOld);
  }
  void TearDown() override {
    FailWriteNumber(0);
    ResetMemoryDisk(0);
  }

  // Writes content in chunks of 1000 bytes, then the last line by name.
  WholeFileSteps Steps(const std::string& content) {
    WholeFileSteps steps;
    // Holds content by value: in a statement such as steps = Steps("new") the argument is a
    // temporary string, gone before this callback runs.
    steps.write = [content](DiskFile& file) -> IoError {
      for (size_t at = 0; at < content.size(); at += 1000) {
        const std::string chunk = content.substr(at, 1000);
        if (IoError error = FileWrite(file, chunk.data(), chunk.size()); error != IoError::None) {
          return error;
        }
      }
      return IoError::None;
    };
    steps.writeByName = [](const std::string& name) {
      DiskFile file;
      IoError error = FileOpen(name, OpenMode::MustExist, file);
      // Moves to the end so that "end" lands after the chunks; MustExist means write has to have
      // made the file by then.
      if (error == IoError::None) error = FileSeek(file, FileLength(file));
      if (error == IoError::None) error = FileWrite(file, "end", 3);
      FileClose(file);
      return error;
    };
    return steps;
  }

  static std::string TargetBytes() {
    // "(none)" keeps a missing target apart from an empty one.
    const std::string* bytes = MemoryFileBytes(kTarget);
    return bytes ? *bytes : "(none)";
  }
};

TEST_F(WholeFileWriteTest, EveryFailedWriteOrFlushLeavesTheTargetAsItWasAndNoTemporary) {
  const std::string content = PatternBytes(4500, 3);
  int failing = 1;
  // The target is not put back between rounds, so each failed round must leave kOld for the next.
  // If no round up to 29 succeeds, the content check after the loop fails.
  for (; failing < 30; ++failing) {
    FailWriteNumber(failing);
    const IoError error = WriteWholeThenReplace(kTarget, kTemporary, Steps(content));
    FailWriteNumber(0);
    if (error == IoError::None) break;
    EXPECT_EQ(error, IoError::DiskFull) << "write " << failing;
    EXPECT_EQ(TargetBytes(), kOld) << "write " << failing;
    EXPECT_FALSE(IsExistingFile(kTemporary)) << "write " << failing;
  }
  // failing is now the first round without an error. 4500 bytes make four chunks of 1000 and one
  // of 500, and the line by name is the sixth write, so success before round 7 would mean a lost
  // error.
  EXPECT_GT(failing, 6) << "five chunks, the line by name and the flush";
  EXPECT_TRUE(TargetBytes() == content + "end");
  EXPECT_FALSE(IsExistingFile(kTemporary));
}

TEST_F(WholeFileWriteTest, AStoppedOrRefusedWriteLeavesTheTargetAndNoTemporary) {
  struct Case {
    const char* name;
    void (*change)(WholeFileSteps& steps);
  };
  // The last case relies on SetUp having put kTarget there.
  const Case cases[] = {
      {"a completion that fails",
       [](WholeFileSteps& steps) { steps.complete = [](DiskFile&) { return IoError::Other; }; }},
      {"a last check that stops it",
       [](WholeFileSteps& steps) {
         steps.beforeReplace = [](const std::string&) { return IoError::Other; };
       }},
      {"a free name that is taken",
       [](WholeFileSteps& steps) { steps.replacement = TargetReplacement::ToFreeName; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WholeFileSteps steps = Steps("new");
    c.change(steps);
    bool created = false;
    EXPECT_NE(WriteWholeThenReplace(kTarget, kTemporary, steps, &created), IoError::None);
    // The temporary was made in each case, so its absence below shows that it was removed.
    EXPECT_TRUE(created);
    EXPECT_EQ(TargetBytes(), kOld);
    EXPECT_FALSE(IsExistingFile(kTemporary));
  }
}

TEST_F(WholeFileWriteTest, ATemporaryNameThatIsTakenIsNeverTouched) {
  PutMemoryFile(kTemporary, "another program's file");
  // Starts as true so that the false below must come from the call.
  bool created = true;
  EXPECT_NE(WriteWholeThenReplace(kTarget, kTemporary, Steps("new"), &created), IoError::None);
  EXPECT_FALSE(created);
  EXPECT_EQ(TargetBytes(), kOld);
  ASSERT_TRUE(MemoryFileBytes(kTemporary));
  EXPECT_EQ(*MemoryFileBytes(kTemporary), "another program's file");
}

}  // namespace
