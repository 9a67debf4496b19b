// Sealed records in the real window: Verify Database's report, its offers to mend a changed record
// from its backup copy and to seal records stored before sealing; Restore, Create Backup and View
// of a record whose stored copy changed (refused, nothing written, nothing marked); and the
// compaction that says which records it kept unmatched.
#include <windows.h>

#include <string>
#include <vector>

#include "database/record_engine.h"
#include "database/verification.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "state/vault_access.h"
#include "tests/support/gui_harness.h"
#include "tests/support/progress_watch.h"
#include "tests/support/stored_files.h"
#include "tests/support/test_helpers.h"
#include "ui/command_ids.h"

namespace {

constexpr size_t kHeader = size_t(header_layout::kHeaderSize);
const std::string kFirst = "the first file's content";
const std::string kSecond = "the second file, a little longer";

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

class VerifyingTest : public StoredFilesTest {
 protected:
  void SetUp() override {
    StoredFilesTest::SetUp();
    Settings.UseRecycleBin = 0;
    first = Store(L"src\\first.txt", kFirst);
    second = Store(L"src\\second.txt", kSecond);
  }

  // Flips one bit of the database file's byte at offset.
  void FlipDatabaseByte(size_t offset) {
    std::string bytes = DatabaseBytes();
    bytes[offset] = char(bytes[offset] ^ 0x01);
    ASSERT_TRUE(WriteFileBytes(DatabasePath(), bytes));
  }
  size_t SecondRecordAt() const { return kHeader + kFirst.size(); }

  // Runs Verify Database, answering every box with OK; returns the boxes.
  std::vector<DialogSeen> VerifyAnsweringOk(int boxes) {
    for (int i = 0; i < boxes; ++i) ExpectDialog(Answer::Press(IDOK));
    SendCommand(ID_MENU_VERIFY_DATABASE);
    return TakeDialogs();
  }

  std::wstring first, second;
};

TEST_F(VerifyingTest, AnIntactDatabaseIsReportedIntact) {
  const std::vector<DialogSeen> boxes = VerifyAnsweringOk(1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"Verify Database");
  EXPECT_TRUE(Contains(boxes[0].text, L"Intact:\t\t2")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(Contains(boxes[0].text, L"Changed:\t\t0")) << ToAnsi(boxes[0].text);
}

// Cancel in the progress window ends the walk at its next record; the report says so, and nothing
// is offered.
TEST_F(VerifyingTest, CancelEndsTheWalkAndOffersNothing) {
  std::string bytes = DatabaseBytes();
  std::fill(bytes.begin() + header_layout::kReserved.offset, bytes.begin() + long(kHeader), '\0');
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), bytes));
  ExpectDialog(Answer::Press(IDOK));
  {
    ProgressWatch watch(L"Verifying");
    SendCommand(ID_MENU_VERIFY_DATABASE);
    EXPECT_TRUE(watch.Clicked());
  }
  const std::vector<DialogSeen> boxes = TakeDialogs();
  ASSERT_EQ(boxes.size(), 1u) << "no offer to seal after a cancel";
  EXPECT_EQ(boxes[0].text.rfind(L"Cancelled; the records before:", 0), 0u) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(DatabaseBytes() == bytes);
}

// A read-only vault is verified, and nothing is offered that would write it.
TEST_F(VerifyingTest, AReadOnlyVaultIsVerifiedWithoutOffers) {
  FlipDatabaseByte(kHeader + 3);
  std::string bytes = DatabaseBytes();
  std::fill(bytes.begin() + long(SecondRecordAt()) + header_layout::kReserved.offset,
            bytes.begin() + long(SecondRecordAt() + kHeader), '\0');
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), bytes));
  SetVaultReadOnly(Folder(), L"a test");
  const std::vector<DialogSeen> boxes = VerifyAnsweringOk(1);
  ASSERT_EQ(boxes.size(), 1u) << "no offer to mend or to seal";
  EXPECT_TRUE(Contains(boxes[0].text, L"first.txt (File ID 1")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(DatabaseBytes() == bytes);
}

// A changed content: named, then mended from the backup copy made at storage; a record stored
// before sealing (its Reserved zero): counted, then sealed.
TEST_F(VerifyingTest, AChangedRecordIsNamedAndMendedAndAnUnsealedOneSealed) {
  FlipDatabaseByte(kHeader + 3);
  std::string bytes = DatabaseBytes();
  std::fill(bytes.begin() + long(SecondRecordAt()) + header_layout::kReserved.offset,
            bytes.begin() + long(SecondRecordAt() + kHeader), '\0');
  ASSERT_TRUE(WriteFileBytes(DatabasePath(), bytes));

  const std::vector<DialogSeen> boxes = VerifyAnsweringOk(5);
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_TRUE(Contains(boxes[0].text, L"Not sealed:\t1")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(Contains(boxes[0].text,
                       L"first.txt (File ID 1, byte offset 0): its content has "
                       L"changed since it was stored"))
      << ToAnsi(boxes[0].text);
  EXPECT_TRUE(Contains(boxes[1].text, L"Mend them from their copies?")) << ToAnsi(boxes[1].text);
  EXPECT_TRUE(Contains(boxes[2].text, L"Mended from their backup copies:\r\nfirst.txt (File ID 1"))
      << ToAnsi(boxes[2].text);
  EXPECT_TRUE(Contains(boxes[3].text, L"Seal them now")) << ToAnsi(boxes[3].text);
  EXPECT_EQ(boxes[4].text, L"Sealed 1 record.");

  SetDataFolder(ToUtf8(DataFolderW()));
  const VerifyReport report = VerifyDatabase();
  EXPECT_EQ(report.intact, 2);
  EXPECT_TRUE(report.AllSealedIntact());
  EXPECT_EQ(DatabaseBytes().substr(kHeader, kFirst.size()), kFirst);
}

TEST_F(VerifyingTest, NoMendIsOfferedFromABackupCopyThatDiffers) {
  FlipDatabaseByte(kHeader + 3);
  const std::vector<std::wstring> copies = DataFolderFiles(L"quillbay_000001_*");
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_TRUE(WriteFileBytes(DataFolderW() + copies[0], "another content entirely"));
  const std::string before = DatabaseBytes();

  const std::vector<DialogSeen> boxes = VerifyAnsweringOk(1);
  ASSERT_EQ(boxes.size(), 1u) << "only the report";
  EXPECT_TRUE(Contains(boxes[0].text, L"File ID 1")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(DatabaseBytes() == before);
}

// A byte of the content, of FileSize or of OriginalPath: every write of the record is refused,
// the file it would have replaced keeps its bytes, a new one is not left, nothing is marked. The
// first restore goes over the original (the row as the store listed it); the list is loaded
// again after it, and the second goes to the path the record holds now, where no file is.
TEST_F(VerifyingTest, ARestoreOfAChangedRecordWritesNothingAndMarksNothing) {
  struct Case {
    const char* what;
    size_t offset;
  };
  const std::string original = DatabaseBytes();
  const size_t nameAt = size_t(ToAnsi(second).rfind("second"));
  for (const Case& c : {Case{"content", SecondRecordAt() + kHeader + 5},
                        Case{"FileSize", SecondRecordAt() + header_layout::kFileSize.offset + 1},
                        Case{"OriginalPath", SecondRecordAt() + nameAt}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(DatabasePath(), original));
    SendCommand(ID_REFRESH_LIST);
    FlipDatabaseByte(c.offset);
    const std::string changed = DatabaseBytes();
    const std::wstring pathNow = FromAnsi(HeadersOf(changed)[1].OriginalPath());
    Settings.DeleteOnRestore = 1;
    for (int overWrite : {1, 0}) {
      SCOPED_TRACE(overWrite == 1 ? "over the original" : "a new file");
      Settings.AutoOverWrite = overWrite;
      const std::wstring target = overWrite == 1 ? second : pathNow;
      if (overWrite == 0) DeleteFileW(target.c_str());
      ExpectDialog(Answer::Press(IDOK));
      Check(2);
      SendCommand(ID_TB_RESTORE);
      const std::vector<DialogSeen> boxes = TakeDialogs();
      ASSERT_EQ(boxes.size(), 1u) << ToAnsi(boxes.front().caption + L": " + boxes.front().text);
      EXPECT_TRUE(Contains(boxes[0].text, L"File ID 2") &&
                  Contains(boxes[0].text, L"has changed since it was stored"))
          << ToAnsi(boxes[0].text);
      if (overWrite == 1) {
        EXPECT_EQ(ReadFileBytes(target), kSecond) << "the original keeps its bytes";
      } else {
        EXPECT_FALSE(PathExists(target)) << "no new file is left";
      }
      EXPECT_TRUE(DatabaseBytes() == changed) << "nothing marked";
    }
    ASSERT_TRUE(WriteFileBytes(second, kSecond));
  }
}

TEST_F(VerifyingTest, RestoreSelectedCreateBackupAndViewOfAChangedRecordAreRefused) {
  FlipDatabaseByte(kHeader + 1);
  for (const std::wstring& copy : DataFolderFiles(L"quillbay_*")) {
    ASSERT_TRUE(DeleteFileW((DataFolderW() + copy).c_str()));
  }
  ASSERT_TRUE(DeleteFileW(first.c_str()));
  Settings.DeleteOnRestore = 1;
  const std::string changed = DatabaseBytes();
  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_RESTORE_SELECTED);
  std::vector<DialogSeen> boxes = TakeDialogs();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0].text, L"File ID 1")) << ToAnsi(boxes[0].text);
  EXPECT_FALSE(PathExists(first));
  EXPECT_TRUE(DatabaseBytes() == changed) << "nothing marked";

  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_CREATE_BACKUP);
  boxes = TakeDialogs();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0].text, L"File ID 1")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(DataFolderFiles(L"quillbay_*").empty());

  Select(1);
  ExpectDialog(Answer::Press(IDOK));
  DoubleClickList();
  boxes = TakeDialogs();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"View File");
  EXPECT_TRUE(Contains(boxes[0].text, L"File ID 1")) << ToAnsi(boxes[0].text);
  EXPECT_TRUE(DataFolderFiles(L"_tempfile*").empty());
}

TEST_F(VerifyingTest, CompactionKeepsAChangedRecordAndSaysSo) {
  FlipDatabaseByte(SecondRecordAt() + kHeader);
  const std::string changed = DatabaseBytes();
  ExpectDialog(Answer::Press(IDOK));
  ExpectDialog(Answer::Press(IDOK));
  SendCommand(ID_MENU_COMPACT_DATABASE);
  const std::vector<DialogSeen> boxes = TakeDialogs();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(Contains(boxes[1].text, L"second.txt (File ID 2, byte offset " +
                                          FromAnsi(GroupedNumber(int64_t(SecondRecordAt())))))
      << ToAnsi(boxes[1].text);
  EXPECT_TRUE(DatabaseBytes() == changed);
}

}  // namespace
