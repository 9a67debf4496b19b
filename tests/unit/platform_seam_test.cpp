// The platform layer's opens and entry facts that the write journal, the disk helpers and the
// settings save use, on both targets: a new file removed on close until it is kept, an emptied
// open, a shared read that lets readers in and writers not, an entry's attributes and times, a
// taken name, a turn between running copies, and names compared as the file system compares
// them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/disk_paths.h"
#include "platform/file.h"
#include "platform/named_turn.h"
#include "tests/unit/support/engine_fixture.h"

namespace {

// The pass that doesn't keep the file runs first because this open mode refuses a taken name: the
// second pass can open the same path only if closing the first file removed it. The kept file of
// the second pass then holds the name for the refusals below.
TEST(PlatformSeamTest, ANewFileRemovedOnCloseStaysOnlyWhenKeptAndNeverTakesAName) {
  TempFolder folder;
  const std::string path = folder.File("new.txt");
  for (const bool kept : {false, true}) {
    DiskFile file;
    ASSERT_EQ(FileOpen(path, OpenMode::NewRemovedOnClose, file), IoError::None);
    ASSERT_EQ(FileWrite(file, "content", 7), IoError::None);
    // The mark has to come off while the file is still open, since the close is what acts on it.
    if (kept) ASSERT_EQ(FileRemoveOnClose(file, false), IoError::None);
    FileClose(file);
    EXPECT_EQ(FileIsThere(path), kept);
  }
  DiskFile again;
  // A refused open must not put its remove-on-close mark on the file already there, so the content
  // is read back after the attempt.
  const IoError taken = FileOpen(path, OpenMode::NewRemovedOnClose, again);
  EXPECT_EQ(taken, IoError::AlreadyExists);
  EXPECT_EQ(taken.operation, IoError::Operation::Open);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(ReadBytes(path), "content") << "the file that has the name is left alone";
  EXPECT_EQ(FileOpen(path, OpenMode::CreateNew, again), IoError::AlreadyExists);
}

TEST(PlatformSeamTest, AnEmptiedOpenEmptiesAFileOrCreatesIt) {
  TempFolder folder;
  for (const bool existing : {true, false}) {
    const std::string path = folder.File(existing ? "existing.txt" : "missing.txt");
    if (existing) WriteBytes(path, "former content");
    DiskFile file;
    ASSERT_EQ(FileOpen(path, OpenMode::Emptied, file), IoError::None) << path;
    // The length is checked before the write, and the content after it: without the emptying,
    // "new" written over "former content" would leave "newmer content".
    EXPECT_EQ(FileLength(file), 0) << path;
    ASSERT_EQ(FileWrite(file, "new", 3), IoError::None);
    FileClose(file);
    EXPECT_EQ(ReadBytes(path), "new") << path;
  }
}

TEST(PlatformSeamTest, ASharedReadLetsReadersInAndNoWriter) {
  TempFolder folder;
  const std::string path = folder.File("shared.txt");
  WriteBytes(path, "shared");
  DiskFile first, second, writer;
  ASSERT_EQ(FileOpen(path, OpenMode::ReadShared, first), IoError::None);
  EXPECT_TRUE(first.readOnly);
  EXPECT_EQ(FileOpen(path, OpenMode::ReadShared, second), IoError::None);
  // Both readers are still open here, so the writer is refused while the second reader was let in.
  EXPECT_EQ(FileOpen(path, OpenMode::MustExist, writer), IoError::SharingViolation);
  char bytes[16] = {};
  size_t got = 0;
  // Asking for 16 bytes of a 6-byte file is no error: the read succeeds and got tells how many
  // bytes arrived, so the text is built from got and not from the buffer's size.
  EXPECT_EQ(FileRead(second, bytes, sizeof bytes, &got), IoError::None);
  EXPECT_EQ(std::string(bytes, got), "shared");
  FileClose(first);
  FileClose(second);
  EXPECT_EQ(FileOpen(path, OpenMode::ReadShared, first), IoError::None) << "as before";
  FileClose(first);
  EXPECT_EQ(FileOpen(folder.File("missing.txt"), OpenMode::ReadShared, first), IoError::NotFound);
}

TEST(PlatformSeamTest, AnEntrysFactsShowItsAttributesSizeAndTimes) {
  TempFolder folder;
  const std::string path = folder.File("facts.txt");
  WriteBytes(path, "twelve bytes");
  // The clock is read after the file was written, so the creation time may lie slightly before it;
  // the checks below therefore allow a minute either way.
  const int64_t before = SystemClockTicks();

  std::optional<DiskEntryFacts> facts = DiskEntryFactsOf(path);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->size, 12);
  EXPECT_FALSE(facts->attributes & (disk_attribute::kFolder | disk_attribute::kReadOnly));
  // A tick is 100 nanoseconds, 10,000,000 to the second, which makes a minute 600,000,000 ticks.
  constexpr int64_t kMinute = 60 * 10000000LL;
  EXPECT_LT(facts->created, before + kMinute) << "created just now, in the clock's ticks";
  EXPECT_GT(facts->created, before - kMinute);

  ASSERT_EQ(SetDiskFileAttributes(path, disk_attribute::kReadOnly), IoError::None);
  EXPECT_TRUE(DiskEntryFactsOf(path)->attributes & disk_attribute::kReadOnly);
  // The read-only attribute has to be cleared before the file is opened below to change its time.
  ASSERT_EQ(SetDiskFileAttributes(path, disk_attribute::kNormal), IoError::None);
  EXPECT_FALSE(DiskEntryFactsOf(path)->attributes & disk_attribute::kReadOnly);

  const CalendarTime stored{2010, 3, 5, 14, 7, 9};
  // The local time goes to ticks, onto the file and back through FileEntryOf as local time, so a
  // conversion that shifted by the zone in one direction only would show as a different hour.
  const std::optional<int64_t> ticks = TicksOfLocalTime(stored);
  ASSERT_TRUE(ticks);
  DiskFile file;
  ASSERT_EQ(FileOpen(path, OpenMode::MustExist, file), IoError::None);
  ASSERT_EQ(FileSetLastWriteTime(file, *ticks), IoError::None);
  FileClose(file);
  EXPECT_EQ(DiskEntryFactsOf(path)->lastWrite, *ticks);
  FileEntry entry;
  ASSERT_EQ(FileEntryOf(path, entry), IoError::None);
  const CalendarTime& back = entry.lastWrite;
  // Comparing the six fields as vectors prints the whole time when one of them differs.
  EXPECT_EQ(
      (std::vector<int>{back.year, back.month, back.day, back.hour, back.minute, back.second}),
      (std::vector<int>{2010, 3, 5, 14, 7, 9}))
      << "the local time it was given";

  EXPECT_TRUE(DiskEntryFactsOf(folder.Path())->attributes & disk_attribute::kFolder);
  EXPECT_FALSE(DiskEntryFactsOf(folder.File("missing.txt")));
  EXPECT_TRUE(DiskNameTaken(path));
  EXPECT_FALSE(DiskNameTaken(folder.File("missing.txt")));
  // This comes after DiskNameTaken was asked about the same path, so a probe that created the file
  // to test the name would be caught.
  EXPECT_FALSE(FileIsThere(folder.File("missing.txt"))) << "asking leaves nothing";
}

TEST(PlatformSeamTest, ATurnIsHeldAndGivenUpWithItsObject) {
  // The process id keeps test programs running at the same time from contending for one turn.
  const std::string name = "QuillbayTurnTest." + std::to_string(CurrentProcessId());
  for (int time = 0; time < 2; ++time) {
    // The turn ends with the loop body, so the second pass asks for the same name after the first
    // object is gone.
    const NamedTurn turn(name, 0);
    EXPECT_TRUE(turn.Held()) << "taken the " << (time == 0 ? "first" : "second") << " time";
  }
}

TEST(PlatformSeamTest, NamesCompareIgnoringLetterCaseOnly) {
  // The pairs cover a letter beyond ASCII (U+00C4 against U+00E4), a trailing space, which counts
  // as a difference, a name that is only the beginning of the other, and two empty names, which
  // are equal.
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool same;
  } cases[] = {
      {L"Notes.TXT", L"notes.txt", true},
      {L"\u00c4rger.txt", L"\u00e4rger.txt", true},
      {L"notes.txt", L"notes.txt ", false},
      {L"notes.txt", L"notes.tx", false},
      {L"", L"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same);
}

}  // namespace
