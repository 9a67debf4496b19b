// Power cuts through the command layer: Edit Description and Repair Database (with the marking of
// the damaged records it offers) run as the window runs them, with the fake host, on the in-memory
// disk with the power cut after each of their changes (power_cut_fixture.h). What the command told
// the user counts as acknowledged: after the next start it must be on the disk, nothing else may
// be lost, and the settings file beside the program is still whole and readable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/descriptions.h"
#include "commands/repairing.h"
#include "database/record_seal.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "tests/commands/support/fake_host.h"
#include "tests/unit/power_cut/power_cut_fixture.h"

namespace {

const std::string kSettings = "[All]\r\nLeft= 100\r\nTop= 100\r\nMaxFileID= 4\r\n";

class CommandPowerCutTest : public PowerCutTest {
 protected:
  // A fresh disk with the database file and the settings file, and a new fake window.
  void FreshVault(const std::string& database) {
    FreshDisk(database);
    PutMemoryFile(SettingsPath(), kSettings);
    NewWindow();
  }
  // A fake window (its list empty) on the disk as it is.
  void NewWindow() { fake = std::make_unique<FakeEnvironment>(); }

  static std::string SettingsPath() { return ToUtf8(SettingsFile()); }

  void ExpectSettingsReadable() {
    EXPECT_EQ(Bytes(SettingsPath()), kSettings) << "the settings file is not whole";
  }

  std::unique_ptr<FakeEnvironment> fake;
};

// The description typed into the Input Box reaches the disk whenever the cell shows it, and a
// description that could not be saved is said in one box; every other byte stays as it was.
TEST_F(CommandPowerCutTest, EditDescriptionShowsOnlyWhatTheDiskHolds) {
  const std::wstring typed = FromAnsi(kLongDescription);
  CutEverywhere(
      [&] {
        FreshVault(before);
        ASSERT_EQ(fake->host.LoadRows(), IoError::None);
        fake->host.selected = fake->host.RowOf(3);
        fake->host.typedAnswers = {typed};
      },
      [&] {
        EditDescription(fake->env);
        FakeHost& host = fake->host;
        const bool shown = host.rows.at(size_t(host.RowOf(3) - 1)).description == typed;
        if (host.boxes.empty()) {
          EXPECT_TRUE(shown) << "a saved description is shown";
          return shown;
        }
        EXPECT_FALSE(shown) << "the cell shows a description that was not saved";
        EXPECT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, L"The description could not be saved (input/output error).");
        EXPECT_EQ(host.boxes[0].caption, L"Edit Description");
        EXPECT_EQ(host.boxes[0].flags, kRefusalFlags);
        return false;
      },
      [&](bool acknowledged, const NewStart& start) {
        ExpectHeadersOldOrChanged(acknowledged, start.found, RecordsOf(before),
                                  [](const std::string& record) {
                                    FileHeader header = HeaderOf(record);
                                    if (header.FileID() != 3) return record;
                                    header.SetDescription(kLongDescription);
                                    return HeaderBytes(header) + record.substr(kHeader);
                                  });
        ExpectSettingsReadable();
      });
}

// Repair Database of a sealed record whose content changed (kept, and damaged), one whose header
// is garbled and two after it, then the marking of the damaged record that the user agrees to. The
// database file is the damaged file, the repaired one, or the repaired one with the damaged
// record's description marked (a header that the cut tore between the two while not
// acknowledged); the kept copy of the damaged file is whole whenever the repaired one is in place;
// a repair run again after the cut ends as the uncut one did.
TEST_F(CommandPowerCutTest, RepairAndItsMarkingLeaveTheDamagedFileOrTheRepairedOne) {
  std::string changed = SealedRecordBytes(1, PatternBytes(700, 1), "c:\\a\\one.txt");
  changed[kHeader + 600] ^= 0x20;
  std::string lost = RecordBytes(2, 1, PatternBytes(900, 2), "c:\\b\\lost.txt");
  for (size_t at = 10; at < 280; ++at) lost[at] = char(at * 7);
  const std::string damaged = changed + lost +
                              SealedRecordBytes(3, PatternBytes(1500, 3), "c:\\a\\three.txt") +
                              RecordBytes(4, 0, PatternBytes(300, 4), "c:\\a\\four.txt");
  const CalendarTime when = LocalClock();  // fixed by the fixture

  // Repairs through the command, agreeing to every question; acknowledged: the report says the
  // repair is on the disk and the marking said nothing more.
  const auto repairCommand = [&] {
    NewWindow();
    RepairDatabaseNow(fake->env);
    const std::vector<ShownBox>& boxes = fake->host.boxes;
    EXPECT_FALSE(boxes.empty());
    for (const ShownBox& box : boxes) EXPECT_EQ(box.caption, L"Repair Database");
    return boxes.size() == 2 && boxes[0].text.rfind(L"Records kept:", 0) == 0 &&
           boxes[0].text.find(L"could not be made sure") == std::wstring::npos;
  };

  FreshDisk(damaged);
  ASSERT_EQ(RunRepair(when).outcome, RepairOutcome::Repaired);
  const std::string repaired = Bytes(DatabaseFileName());
  FreshVault(damaged);
  ASSERT_TRUE(repairCommand());
  const std::string marked = Bytes(DatabaseFileName());
  ASSERT_EQ(marked.size(), repaired.size());
  ASSERT_NE(marked, repaired) << "the damaged record is marked";
  EXPECT_EQ(HeaderOf(RecordsOf(marked)[0]).Description(),
            "Damaged: its content has changed since it was stored");

  CutAtEveryChange([&] { FreshVault(damaged); }, repairCommand,
                   [&](bool acknowledged, const NewStart& start) {
                     const std::string now = Bytes(DatabaseFileName());
                     ExpectSettingsReadable();
                     if (now == damaged) {
                       EXPECT_FALSE(acknowledged) << "the acknowledged repair is lost";
                       EXPECT_TRUE(repairCommand()) << "the repair after the cut";
                       EXPECT_TRUE(Bytes(DatabaseFileName()) == marked);
                       return;
                     }
                     EXPECT_EQ(Bytes(KeptDamagedName(when, 1)), damaged)
                         << "the kept copy is not whole";
                     const std::vector<std::string> markedRecords = RecordsOf(marked);
                     ExpectHeadersOldOrChanged(acknowledged, start.found, RecordsOf(repaired),
                                               [&](const std::string& record) {
                                                 const FileHeader header = HeaderOf(record);
                                                 for (const std::string& m : markedRecords) {
                                                   if (HeaderOf(m).FileID() == header.FileID())
                                                     return m;
                                                 }
                                                 return record;
                                               });
                   });
}

}  // namespace
