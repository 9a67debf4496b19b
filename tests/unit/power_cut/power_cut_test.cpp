// Power cuts: each writing operation of the database core, and each writer of the program that
// replaces a file whole (the settings file, the database backup, a restore beside its target), runs
// on the in-memory disk with the power cut after its Nth change, for every N from none to all of
// them, and for several seeds, each of which chooses what the cut leaves of the writes and name
// changes not yet made durable (memory_disk.h). A new start then runs its recovery, and the disk it
// finds must show every record acknowledged before the cut with its exact bytes, every record that
// was not being changed as it was, and a walk that ends at the file's length (a repair: the
// damaged file whole, or the repaired one). Each test says which states the records being changed
// may be found in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/backup_writes.h"
#include "database/compaction.h"
#include "database/file_walk.h"
#include "database/header_creation.h"
#include "database/own_file_names.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/record_scan.h"
#include "database/record_seal.h"
#include "database/repair.h"
#include "database/seal_mending.h"
#include "database/sha256.h"
#include "database/store_command.h"
#include "database/verification.h"
#include "platform/copy_file.h"
#include "platform/memory/memory_disk.h"
#include "platform/test_hooks.h"
#include "platform/whole_file_write.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"
#include "state/settings_file.h"
#include "state/settings_file_write.h"
#include "tests/unit/power_cut/power_cut_fixture.h"
#include "tests/unit/support/engine_fixture.h"
#include "tests/unit/support/found_records.h"

namespace {

// A store command of the given sources; stored receives each record as the command wrote it.
// commitAfter: a CommitStore after that many files (0: none). Returns whether every file was
// stored and the command acknowledged; *committed whether the first part was.
bool Store(const std::vector<std::string>& sources, size_t commitAfter,
           std::vector<std::string>* stored, bool* committed) {
  stored->clear();
  *committed = false;
  StoreCommand command;
  bool all = true;
  for (size_t i = 0; i < sources.size(); ++i) {
    BeginStore(command);
    FileHeader header;
    EXPECT_EQ(CreateHeader(sources[i], header, command.highestFileId), IoError::None);
    all = AppendToStore(command, header).Appended() && all;
    stored->push_back(HeaderBytes(header) + Bytes(sources[i]));
    if (i + 1 == commitAfter) *committed = all && CommitStore(command) == IoError::None;
  }
  return FinishStore(command) == IoError::None && all;
}

// The verdict on a store command's records after a cut. The old records are there as they were;
// then come the command's parts (CommitStore to CommitStore), each whole or not at all, every
// acknowledged one among them. A part is one unfinished store until its commit, which recovery
// cuts off. The one exception is the commit itself: it writes the part's first header over the
// pending mark in one write, and a cut before that write's flush may keep some of its sectors
// and not others. Such a part's records are all on the disk, but its first header is partly the
// mark: recovery then reports damage at that header and changes nothing (stores are refused
// until the file is repaired), or, where the torn header's FileSize is the real one, the walk
// ends at the length with that header listed as it is. Nothing acknowledged is lost either way.
void CheckStoredParts(const NewStart& start, const std::string& before,
                      const std::vector<std::vector<std::string>>& parts, size_t acknowledged) {
  std::vector<std::string> expected = RecordsOf(before);
  int64_t end = int64_t(before.size());
  const std::vector<std::string>& found = start.found.records;
  size_t whole = 0;
  for (const std::vector<std::string>& part : parts) {
    std::vector<std::string> with = expected;
    with.insert(with.end(), part.begin(), part.end());
    if (found.size() < with.size() || !std::equal(with.begin(), with.end(), found.begin())) break;
    expected = with;
    for (const std::string& record : part) end += int64_t(record.size());
    ++whole;
  }
  EXPECT_GE(whole, acknowledged) << "an acknowledged part is missing";
  const bool allThere = found == expected;
  if (allThere) {
    EXPECT_TRUE(start.found.endsAtLength);
    return;
  }
  ASSERT_LT(whole, parts.size()) << found.size() << " records";
  ASSERT_GT(found.size(), expected.size()) << "records missing";
  const std::vector<std::string>& part = parts[whole];
  const std::string& torn = found[expected.size()];
  EXPECT_TRUE(TornBetween(torn, HeaderBytes(PendingMarkAt(end)), part[0], end));
  if (start.recovered.end == WalkEnd::Damaged) {
    EXPECT_EQ(start.recovered.stopsAt, end);
    EXPECT_EQ(found.size(), expected.size() + 1);
  } else {
    EXPECT_TRUE(start.found.endsAtLength);
    EXPECT_EQ(torn.substr(kHeader), part[0].substr(kHeader));
    EXPECT_TRUE(std::equal(part.begin() + 1, part.end(), found.begin() + expected.size() + 1));
  }
}

// One store command of three files, the last one empty: one part.
TEST_F(PowerCutTest, StoreCommandKeepsTheOldRecordsAndAllOrNoneOfItsOwn) {
  const std::vector<std::string> sources = {"src/a", "src/b", "src/c"};
  std::vector<std::string> stored;
  const auto setUp = [&] {
    FreshDisk(before);
    PutMemoryFile(sources[0], "small");
    PutMemoryFile(sources[1], PatternBytes(2000, 4));
    PutMemoryFile(sources[2], "");
  };
  bool committed = false;
  CutEverywhere(
      setUp, [&] { return Store(sources, 0, &stored, &committed); },
      [&](bool acknowledged, const NewStart& start) {
        CheckStoredParts(start, before, {stored}, acknowledged ? 1 : 0);
      });
}

// A store command committed after its first two files: two parts, the first acknowledged once
// CommitStore returned.
TEST_F(PowerCutTest, StoreCommandInPartsKeepsEveryPartItCommitted) {
  const std::vector<std::string> sources = {"src/p1", "src/p2", "src/p3"};
  std::vector<std::string> stored;
  bool committed = false;
  const auto setUp = [&] {
    FreshDisk(before);
    PutMemoryFile(sources[0], "first part");
    PutMemoryFile(sources[1], PatternBytes(1500, 5));
    PutMemoryFile(sources[2], PatternBytes(700, 6));
  };
  CutEverywhere(
      setUp, [&] { return Store(sources, 2, &stored, &committed); },
      [&](bool acknowledged, const NewStart& start) {
        const std::vector<std::string> first(stored.begin(), stored.begin() + 2);
        CheckStoredParts(start, before, {first, {stored[2]}}, acknowledged ? 2 : committed ? 1 : 0);
      });
}

// A store command with backup copies, as the store makes them: each copy is written from the
// append's own read, removed on close until it is kept, and kept (flushed) before the command
// commits its records; a commit that fails removes the kept copies again. Besides the verdict on
// the records, every copy of a record that the new start finds is whole. (A copy the cut left of a
// record that was not stored is named in the write journal first, which the next start of the
// program removes it by.)
TEST_F(PowerCutTest, StoreWithBackupCopiesKeepsEveryStoredRecordsCopyWhole) {
  const std::vector<std::string> sources = {"src/a", "src/b", "src/c"};
  const auto copyName = [](const std::string& source) { return source + ".copy"; };
  std::vector<std::string> stored;
  const auto setUp = [&] {
    FreshDisk(before);
    PutMemoryFile(sources[0], "small");
    PutMemoryFile(sources[1], PatternBytes(2000, 4));
    PutMemoryFile(sources[2], PatternBytes(700, 6));
  };
  const auto store = [&] {
    stored.clear();
    StoreCommand command;
    std::vector<DiskFile> copies(sources.size());
    std::vector<CopiedFromSource> taken(sources.size());
    bool all = true;
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!BeginStore(command).Appended()) return false;
      FileHeader header;
      if (CreateHeader(sources[i], header, command.highestFileId) != IoError::None) return false;
      DiskFile& copy = copies[i];
      if (CopiedFromSourceOf(sources[i], taken[i]) == IoError::None) {
        (void)CreateCopyFile(copyName(sources[i]), taken[i], copy);
      }
      all = AppendToStore(command, header, std::string(), nullptr,
                          [&](const uint8_t* data, size_t size) {
                            return copy.IsOpen() ? FileWrite(copy, data, size) : IoError::None;
                          })
                .Appended() &&
            all;
      stored.push_back(HeaderBytes(header) + Bytes(sources[i]));
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      if (copies[i].IsOpen() && KeepCopyFile(copies[i], taken[i]) != IoError::None) {
        FileClose(copies[i]);
      }
      FileClose(copies[i]);
    }
    const bool committed = FinishStore(command) == IoError::None;
    if (!committed) {
      for (const std::string& source : sources) (void)RemoveDiskFile(copyName(source));
    }
    return committed && all;
  };
  CutEverywhere(setUp, store, [&](bool acknowledged, const NewStart& start) {
    CheckStoredParts(start, before, {stored}, acknowledged ? 1 : 0);
    for (size_t i = 0; i < sources.size(); ++i) {
      const bool recordFound = std::find(start.found.records.begin(), start.found.records.end(),
                                         stored[i]) != start.found.records.end();
      if (!recordFound) continue;
      EXPECT_TRUE(Bytes(copyName(sources[i])) == Bytes(sources[i])) << "the copy of " << sources[i];
    }
  });
}

// Header rewrites in place: marking two records deleted, and a new description
// (ExpectHeadersOldOrChanged).
TEST_F(PowerCutTest, HeaderRewritesLeaveEveryOtherByteAsItWas) {
  struct Case {
    const char* name;
    std::function<bool()> operation;
    std::function<std::string(const std::string& record)> changed;
  };
  const auto withHeader = [](const std::string& record, const FileHeader& header) {
    return HeaderBytes(header) + record.substr(kHeader);
  };
  const Case cases[] = {
      {"marking",
       [] {
         return MarkRecords({3, 1}, 0) == IoError::None;
       },
       [&](const std::string& record) {
         FileHeader header = HeaderOf(record);
         if (header.FileID() == 2) return record;
         header.SetActiveFlag(0);
         return withHeader(record, header);
       }},
      {"description",
       [] {
         ::Database db;
         RecordCursor record;
         if (!OpenDatabase(db) || FindRecord(db, 2, record) != IoError::None) return false;
         record.header.SetDescription(kLongDescription);
         const IoError written = RewriteHeader(db, record);
         CloseDatabase(db);
         return written == IoError::None;
       },
       [&](const std::string& record) {
         FileHeader header = HeaderOf(record);
         if (header.FileID() != 2) return record;
         header.SetDescription(kLongDescription);
         return withHeader(record, header);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutEverywhere([&] { FreshDisk(before); }, c.operation,
                  [&](bool acknowledged, const NewStart& start) {
                    ExpectHeadersOldOrChanged(acknowledged, start.found, RecordsOf(before),
                                              c.changed);
                  });
  }
}

// Compaction, with a ".cpt" of an earlier one: the database file holds all its records or
// exactly the kept ones (acknowledged: the kept ones; then the ".cpt" is the former file byte for
// byte), and the next compaction is not blocked by what the cut left of the ".cpt" and ".tmp". A
// cut in the moment between the two renames of the replacement leaves no database file and the
// finished ".tmp", which the new start puts in place.
TEST_F(PowerCutTest, CompactionLeavesEveryRecordAndDoesNotBlockTheNext) {
  // Acknowledged: compacted, and the new name is on the disk.
  const auto compact = [] {
    const CompactionResult result =
        RunCompaction([](const std::string& path) { (void)RemoveDiskFile(path); });
    return result.outcome == CompactionOutcome::Compacted && result.io == IoError::None;
  };
  CutEverywhere(
      [&] {
        FreshDisk(before);
        PutMemoryFile(CompactionCopyName(), RecordsOf(before)[0]);
      },
      compact,
      [&](bool acknowledged, const NewStart& start) {
        const std::string kept = KeptRecords();
        EXPECT_TRUE(start.found.endsAtLength);
        const std::string now = Bytes(DatabaseFileName());
        if (acknowledged) {
          EXPECT_TRUE(now == kept);
        } else {
          EXPECT_TRUE(now == before || now == kept);
        }
        if (now == kept) EXPECT_TRUE(Bytes(CompactionCopyName()) == before) << "the former file";
        // No copy is written, so whatever the cut left of the ".cpt" (the earlier one, none, or
        // the former database file) and of the ".tmp" holds nothing the database file lacks.
        EXPECT_TRUE(compact()) << "the next compaction is not blocked";
        EXPECT_TRUE(Bytes(DatabaseFileName()) == kept);
      });
}

// Start-up recovery cut by a second power cut: cutting off an unfinished store, and putting a
// finished ".tmp" in place of an empty database file. The start after that finds the same as a
// start that was not cut.
TEST_F(PowerCutTest, RecoveryCutByAPowerCutIsDoneAgainAtTheNextStart) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<std::string()> recovered;  // the database file after a whole recovery
  };
  const Case cases[] = {
      {"unfinished store",
       [&] {
         const FileHeader mark = PendingMarkAt(int64_t(before.size()));
         FreshDisk(before + HeaderBytes(mark) + PatternBytes(900, 7));
       },
       [&] { return before; }},
      {"finished .tmp",
       [&] {
         FreshDisk("");
         PutMemoryFile(CompactionTempName(), KeptRecords());
       },
       [&] { return KeptRecords(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutEverywhere(
        c.setUp,
        [] {
          RecoverInterruptedCompaction();
          RecoverDatabase();
          return true;
        },
        [&](bool, const NewStart& start) {
          EXPECT_TRUE(start.found.endsAtLength);
          EXPECT_TRUE(Bytes(DatabaseFileName()) == c.recovered());
        });
  }
}

// The writers that replace a file whole. Whatever the cut, the database file keeps every record;
// the file written is, at its name, the old one or the new one whole (a file that had no old one:
// none or the new one), and the new one once the write was acknowledged. A temporary that the cut
// left beside it does not block the next write once it is removed, as each writer's next run does.
class WholeFilePowerCutTest : public PowerCutTest {
 protected:
  // One writer over `target`: run writes `next` there (through `temporary`) and says whether it
  // was acknowledged; `old` is what target held before (nothing: no file).
  void CutEveryWrite(const std::string& target, const std::string& temporary,
                     const std::optional<std::string>& old, const std::function<bool()>& run,
                     const std::function<std::string()>& next) {
    before = RecordsBefore(100);
    CutAtEveryChange(
        [&] {
          FreshDisk(before);
          if (old) PutMemoryFile(target, *old);
        },
        run,
        [&](bool acknowledged, const NewStart& start) {
          EXPECT_TRUE(start.found.endsAtLength);
          EXPECT_TRUE(start.found.records == RecordsOf(before)) << "a record changed";
          const std::string* now = MemoryFileBytes(target);
          if (acknowledged) {
            ASSERT_TRUE(now);
            EXPECT_TRUE(*now == next()) << "the acknowledged write is not whole";
          } else if (!now) {
            EXPECT_FALSE(old) << "the old file is gone";
          } else {
            EXPECT_TRUE((old && *now == *old) || *now == next()) << "a mixed or partial file";
          }
          (void)RemoveDiskFile(temporary);
          EXPECT_TRUE(run()) << "the next write after the cut";
          EXPECT_TRUE(Bytes(target) == next());
        });
  }
};

// The settings save: the present bytes, then the keys written by name (here appended through the
// file layer, as the profile functions add them to the temporary without a flush).
TEST_F(WholeFilePowerCutTest, SettingsSaveLeavesTheOldFileOrTheNewOne) {
  const std::string file = std::string("quillbay") + own_names::kSettingsSuffix;
  const std::string temporary = file + own_names::kSavingSuffix;
  const std::string present = "[All]\r\nLeft= 100\r\nTop= 100\r\nMaxFileID= 3\r\n";
  const std::string keys = std::string(700, 'k') + "\r\nMaxFileID= 4\r\n";
  for (const std::optional<std::string>& old :
       {std::optional<std::string>(present), std::optional<std::string>()}) {
    SCOPED_TRACE(old ? "over the settings file" : "the first save");
    const std::string expected = old.value_or("") + keys;
    const auto writeKeys = [&](const std::string& name) {
      DiskFile written;
      bool ok = FileOpen(name, OpenMode::MustExist, written) == IoError::None &&
                FileSeek(written, FileLength(written)) == IoError::None &&
                FileWrite(written, keys.data(), keys.size()) == IoError::None;
      FileClose(written);
      return ok;
    };
    CutEveryWrite(
        file, temporary, old,
        [&] {
          std::string written;
          return WriteSettingsFile(
                     file, temporary, old, writeKeys, [] { return true; }, written) ==
                     SettingsFileWrite::Written &&
                 written == expected;
        },
        [&] { return expected; });
    if (HasFailure()) return;
  }
}

// The settings save itself (SaveSettingsFile), its keys written as profile values into the
// temporary: after a cut the settings file loads as the old settings or the new ones, never a mix
// of them (acknowledged: the new ones), and the next save succeeds.
TEST_F(PowerCutTest, SettingsFileSaveLoadsAsTheOldSettingsOrTheNewOnes) {
  const std::string file = ToUtf8(SettingsFile());
  const std::string old = "[All]\r\nFontName=Old font\r\nMaxFileID= 3\r\nAutoOverWrite= 1\r\n";
  const auto loaded = [] {
    Settings = SettingsRecord{};
    LoadSettingsFile();
    return std::vector<std::wstring>{Settings.FontName, std::to_wstring(Settings.MaxFileID),
                                     std::to_wstring(Settings.AutoOverWrite),
                                     std::to_wstring(Settings.FontSize)};
  };
  const std::vector<std::wstring> oldSettings = {L"Old font", L"3", L"1", L"10"};
  const std::vector<std::wstring> newSettings = {L"New font", L"40", L"0", L"12"};
  before = RecordsBefore(100);
  CutAtEveryChange(
      [&] {
        FreshDisk(before);
        PutMemoryFile(file, old);
        ASSERT_EQ(loaded(), oldSettings);
        Settings.FontName = L"New font";
        Settings.MaxFileID = 40;
        Settings.AutoOverWrite = 0;
        Settings.FontSize = 12;
      },
      [] { return SaveSettingsFile(false); },
      [&](bool acknowledged, const NewStart&) {
        const std::vector<std::wstring> now = loaded();
        EXPECT_TRUE(now == oldSettings || now == newSettings) << "a mix of two saves";
        if (acknowledged) EXPECT_TRUE(now == newSettings);
        Settings.FontName = L"Later font";
        EXPECT_TRUE(SaveSettingsFile(false)) << "the next save after the cut";
        EXPECT_EQ(loaded()[0], L"Later font");
      });
  Settings = SettingsRecord{};
}

// Back Up Database: the database file copied beside its backup, then put in the backup's place.
TEST_F(WholeFilePowerCutTest, DatabaseBackupIsTheOldBackupOrAWholeCopy) {
  const std::string backup = DatabaseFileName() + own_names::kBackupSuffix;
  const std::string temporary = backup + own_names::kSavingSuffix;
  for (const std::optional<std::string>& old :
       {std::optional<std::string>(PatternBytes(1800, 9)), std::optional<std::string>()}) {
    SCOPED_TRACE(old ? "over an earlier backup" : "the first backup");
    CutEveryWrite(
        backup, temporary, old,
        [&] {
          return WriteDatabaseBackup(DatabaseFileName(), backup, temporary, nullptr, nullptr) ==
                 IoError::None;
        },
        [&] { return before; });
    if (HasFailure()) return;
  }
}

// A restore written beside its target: record 2's content, over an existing file (which keeps its
// identity) or to a name that must still be free.
TEST_F(WholeFilePowerCutTest, RestoreBesideItsTargetLeavesTheOldFileOrTheWholeContent) {
  const std::string target = "restored/notes.txt";
  const std::string temporary = target + own_names::kPartSuffix;
  const std::optional<std::string> olds[] = {std::string("the user's own notes"), std::nullopt};
  for (const std::optional<std::string>& old : olds) {
    SCOPED_TRACE(old ? "over an existing file" : "to a new file");
    WholeFileSteps steps;
    steps.write = [](DiskFile& file) { return WriteContentToFile(2, file); };
    steps.replacement = old ? TargetReplacement::KeepingIdentity : TargetReplacement::ToFreeName;
    CutEveryWrite(
        target, temporary, old,
        [&] {
          // The next write after a cut finds the name taken by the content it wrote: a new
          // target is then replaced, as the restore asks before it writes over a file.
          if (!old)
            steps.replacement =
                IsExistingFile(target) ? TargetReplacement::Rename : TargetReplacement::ToFreeName;
          return WriteWholeThenReplace(target, temporary, steps) == IoError::None;
        },
        [&] { return RecordsOf(before)[1].substr(kHeader); });
    if (HasFailure()) return;
  }
}

// Sealing in place and mending: each record is found in its old state or its new one - not
// sealed or intact (never a half seal that reads as changed), changed content or intact - and
// every byte outside the part rewritten as it was.
constexpr char kCopy[] = "data/copy.bak";

std::string SealedRecord(int32_t id, const std::string& content, const std::string& path) {
  FileHeader header = MakeHeader(id, 1, int32_t(content.size()), path);
  SealHeader(header, Sha256Of(content.data(), content.size()));
  return HeaderBytes(header) + content;
}

// The third record's header starts at 1,608, so that the sector boundary at 2,048 falls inside
// its seal (at byte 440 of the header, inside the hash).
TEST_F(PowerCutTest, SealingInPlaceLeavesEachRecordNotSealedOrIntact) {
  const std::string first = RecordBytes(1, 1, PatternBytes(12, 1), "c:\\a\\one.txt");
  const std::string second = SealedRecord(2, PatternBytes(1608 - 512 - 500, 2), "c:\\b.txt");
  const std::string third = RecordBytes(3, 0, PatternBytes(777, 3), "c:\\a\\three.txt");
  const std::string before = first + second + third;
  CutAtEveryChange(
      [&] { FreshDisk(before); },
      [] { return SealUnsealedRecords().outcome == SealingOutcome::Done; },
      [&](bool acknowledged, const NewStart&) {
        const std::string found = Bytes(DatabaseFileName());
        const VerifyReport report = VerifyDatabase();
        ASSERT_EQ(found.size(), before.size());
        for (size_t at : Differences(before, found)) {
          const bool inFirst = at >= size_t(header_layout::kReserved.offset) && at < kHeader;
          const size_t third0 = first.size() + second.size();
          const bool inThird =
              at >= third0 + size_t(header_layout::kReserved.offset) && at < third0 + kHeader;
          EXPECT_TRUE(inFirst || inThird) << "byte " << at << " changed";
        }
        EXPECT_TRUE(report.mismatches.empty()) << "a half seal reads as a change";
        EXPECT_EQ(report.intact + report.notSealed, 3);
        if (acknowledged) EXPECT_EQ(report.intact, 3);
      });
}

TEST_F(PowerCutTest, MendingLeavesTheContentChangedOrIntact) {
  const std::string lead = SealedRecord(1, PatternBytes(300, 1), "c:\\a.txt");
  const std::string good = PatternBytes(1500, 2);
  std::string changed = SealedRecord(2, good, "c:\\b.txt");
  changed[kHeader + 700] ^= 0x10;
  const std::string tail = SealedRecord(3, PatternBytes(100, 3), "c:\\c.txt");
  const std::string before = lead + changed + tail;
  const int64_t headerAt = int64_t(lead.size());
  CutAtEveryChange(
      [&] {
        FreshDisk(before);
        PutMemoryFile(kCopy, good);
      },
      [&] { return MendRecordContent(2, headerAt, kCopy).outcome == MendOutcome::Mended; },
      [&](bool acknowledged, const NewStart&) {
        const std::string found = Bytes(DatabaseFileName());
        const VerifyReport report = VerifyDatabase();
        ASSERT_EQ(found.size(), before.size());
        for (size_t at : Differences(before, found)) {
          EXPECT_TRUE(at >= lead.size() + kHeader && at < lead.size() + changed.size())
              << "byte " << at << " changed";
        }
        EXPECT_EQ(report.intact + int64_t(report.mismatches.size()), 3);
        for (const SealMismatch& mismatch : report.mismatches) {
          EXPECT_EQ(mismatch.header.FileID(), 2);
          EXPECT_EQ(mismatch.state, SealState::ContentChanged);
        }
        if (acknowledged) EXPECT_EQ(report.intact, 3);
      });
}

// Repair Database of a sealed record, one stored before sealing whose header is garbled, a sealed
// one and one not sealed after it: the database file is the damaged file or the repaired one,
// whole (acknowledged: the repaired one), the kept copy of the damaged file is whole whenever the
// repaired one is in place, and a repair run again after the cut ends as the uncut one did.
TEST_F(PowerCutTest, RepairLeavesTheDamagedFileOrTheRepairedOneWhole) {
  const CalendarTime when{2027, 1, 4, 15, 30, 0};
  const auto repair = [&] {
    const RepairResult result = RunRepair(when);
    return result.outcome == RepairOutcome::Repaired && result.io == IoError::None;
  };
  for (size_t leadSize : {12, 300}) {
    SCOPED_TRACE("lead size " + std::to_string(leadSize));
    std::string lost = RecordBytes(2, 1, PatternBytes(900, 2), "c:\\b\\lost.txt");
    for (size_t at = 10; at < 280; ++at) lost[at] = char(at * 7);
    const std::string damaged = SealedRecordBytes(1, PatternBytes(leadSize, 1), "c:\\a\\one.txt") +
                                lost +
                                SealedRecordBytes(3, PatternBytes(1500, 3), "c:\\a\\three.txt") +
                                RecordBytes(4, 0, PatternBytes(700, 4), "c:\\a\\four.txt");
    FreshDisk(damaged);
    ASSERT_TRUE(repair());
    const std::string repaired = Bytes(DatabaseFileName());
    ASSERT_EQ(repaired.size(), damaged.size() - lost.size());
    CutAtEveryChange(
        [&] { FreshDisk(damaged); }, repair,
        [&](bool acknowledged, const NewStart& start) {
          const std::string now = Bytes(DatabaseFileName());
          EXPECT_TRUE(now == damaged || now == repaired) << "the database file is torn";
          if (acknowledged) EXPECT_TRUE(now == repaired);
          if (now == repaired) {
            EXPECT_TRUE(start.found.endsAtLength);
            EXPECT_EQ(Bytes(KeptDamagedName(when, 1)), damaged) << "the kept copy is not whole";
          }
          if (now == damaged) EXPECT_TRUE(repair());
          EXPECT_TRUE(Bytes(DatabaseFileName()) == repaired);
        });
    if (HasFailure()) return;
  }
}

}  // namespace
