// Two running copies of the program on one program folder: the real window in this process and
// real "quillbay quiet" runs of the same built program, started as processes of their own. While
// the other copy stores, the window stores, restores, deletes, undeletes, reloads and compacts.
// Afterwards every store that the other copy acknowledged (exit code 0) is in the database once,
// byte for byte, a store it did not acknowledge left its original as it was, and no File ID names
// two files across the database and every compaction copy. A box that says the database is in
// use by the other copy is an allowed answer to any command of the window; a command that does
// less than it was asked without a word is not.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/file_header.h"
#include "platform/test_hooks.h"
#include "state/ansi_text.h"
#include "state/settings.h"
#include "tests/support/gui_harness.h"
#include "tests/support/program_process.h"
#include "ui/command_ids.h"
#include "ui/file_list.h"

namespace {

// A quiet run stores a few small files: far longer than this means it hangs (on a box that no
// one can answer, or waiting for ever).
constexpr DWORD kQuietRunTimeoutMs = 120000;
// The exit code recorded for a quiet run whose process could not be started.
constexpr DWORD kNotStarted = 0xFFFFFFFF;
// How long the window waits for the other copy to let go of the database file.
constexpr int kDatabaseFreeTimeoutMs = 60000;

struct Record {
  std::string path;
  int32_t id;
  int32_t active;
  std::string content;
};

// The records of a database file's (or compaction copy's) bytes, in file order. *whole says
// whether the walk ends exactly at the end of the bytes.
std::vector<Record> RecordsIn(const std::string& bytes, bool* whole = nullptr) {
  std::vector<Record> records;
  size_t position = 0;
  while (position + header_layout::kHeaderSize <= bytes.size()) {
    FileHeader header;
    bytes.copy(reinterpret_cast<char*>(header.bytes.data()), header.bytes.size(), position);
    const size_t contentAt = position + header_layout::kHeaderSize;
    if (header.FileSize() < 0 || contentAt + size_t(header.FileSize()) > bytes.size()) break;
    records.push_back({header.OriginalPath(), header.FileID(), header.ActiveFlag(),
                       bytes.substr(contentAt, size_t(header.FileSize()))});
    position = contentAt + size_t(header.FileSize());
  }
  if (whole) *whole = position == bytes.size();
  return records;
}

std::vector<const Record*> RecordsOf(const std::vector<Record>& records, const std::string& path) {
  std::vector<const Record*> found;
  for (const Record& r : records) {
    if (r.path == path) found.push_back(&r);
  }
  return found;
}

// n bytes in which every 4-byte word tells its position and the seed, so that no two files of a
// run share their content and a shifted or zero-filled part shows.
std::string DistinctBytes(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  for (size_t at = 0; at < n; at += 4) {
    const uint32_t word = (uint32_t(at / 4) * 2654435761u) ^ (seed * 40503u + 17u);
    std::memcpy(&bytes[at], &word, std::min<size_t>(4, n - at));
  }
  return bytes;
}

// Sizes from a few bytes to about 90 KB; one of each hundred files is empty.
size_t SizeFor(uint32_t seed) { return seed % 100 == 7 ? 0 : 16 + (seed * 7919u) % 90000; }

int EnvironmentNumber(const wchar_t* name, int fallback) {
  wchar_t value[32] = {};
  if (!GetEnvironmentVariableW(name, value, 32)) return fallback;
  const int number = _wtoi(value);
  return number > 0 ? number : fallback;
}

constexpr wchar_t kCompactCaption[] = L"Compact Database";

bool IsCompactQuestion(const DialogSeen& d) {
  return d.caption == kCompactCaption && d.text == L"Are you sure?";
}

// A box that says the database file is held by another process: the words of the commands that
// wait for it and then give up, and the cause that a platform call reports for it.
bool SaysDatabaseInUse(const DialogSeen& d) {
  return !d.IsMenu() && (d.text.find(L"in use by another running copy") != std::wstring::npos ||
                         d.text.find(L"held open by another program") != std::wstring::npos);
}

struct QuietFile {
  std::string path;  // lower-cased ANSI, as the record keeps it
  std::string content;
};
struct QuietRun {
  std::vector<QuietFile> files;
  DWORD exitCode;
};

// The window's own records: stored by the window, the only ones it deletes or compacts away.
enum class OwnState { Active, Deleted, Compacted };
struct OwnRecord {
  std::string content;
  int32_t id;
  OwnState state;
};

class TwoCopiesTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    const std::wstring built = BuiltProgram();
    ASSERT_FALSE(built.empty()) << "QB_PROGRAM names the built program";
    exe_ = Folder() + L"\\quillbay.exe";
    ASSERT_TRUE(CopyFileW(built.c_str(), exe_.c_str(), FALSE)) << ToAnsi(built);
    // Not "quiet": the quiet runs start in the program folder, where the word "quiet" would also
    // name that folder, whose files would then be stored too.
    quietFolder_ = LowerCase(Folder()) + L"\\other\\";
    windowFolder_ = LowerCase(Folder()) + L"\\window\\";
    CreateDirectoryW(quietFolder_.c_str(), nullptr);
    CreateDirectoryW(windowFolder_.c_str(), nullptr);
    // What both copies read: originals go after storing (so that restores write to their own
    // folders without asking), removals are permanent, no backup copies, and no question but
    // compaction's.
    WriteSettingsText(
        "[All]\r\nDeleteOriginal=1\r\nUseRecycleBin=0\r\nEnableBackup=0\r\n"
        "ConfirmationRequired=0\r\nAutoOverWrite=0\r\nDeleteOnRestore=0\r\nViewDeleted=0\r\n");
    AnswerUnqueuedDialogsWith([](const DialogSeen& d) -> std::optional<Answer> {
      if (IsCompactQuestion(d)) return Answer::Press(IDOK);
      if (SaysDatabaseInUse(d)) return Answer::Dismiss();
      return std::nullopt;
    });
  }

  void TearDown() override {
    RunBeforeReplace(nullptr);
    for (const auto& [kind, seen] : problems_) {
      std::string examples;
      for (const std::string& example : seen.examples) examples += "\n  " + example;
      ADD_FAILURE() << kind << " (" << seen.count << " times)" << examples;
    }
    GuiTest::TearDown();
  }

  // Notes what went wrong, by kind: each kind is reported once when the test ends, with how often
  // it was met and its first examples, so that a fault met in every round buries no other.
  void Problem(const std::string& kind, const std::string& example) {
    constexpr size_t kExamplesMax = 3;
    ProblemsSeen& seen = problems_[kind];
    ++seen.count;
    if (seen.examples.size() < kExamplesMax) seen.examples.push_back(example);
  }

  // "quillbay.exe quiet <paths>" as a process of its own, in the program folder; its exit code.
  // Callable from any thread.
  DWORD QuietStore(const std::vector<std::string>& paths) const {
    std::wstring tail = L"quiet";
    for (const std::string& path : paths) tail += L" \"" + FromAnsi(path) + L"\"";
    PROCESS_INFORMATION process{};
    if (StartProgram(exe_, tail, Folder(), process) != 0) return kNotStarted;
    return WaitForProgram(process, kQuietRunTimeoutMs);
  }

  // A new file of distinct content in folder; returns it as the record will name it.
  static QuietFile NewSource(const std::wstring& folder, const std::wstring& name, uint32_t seed) {
    QuietFile file{ToAnsi(folder + name), DistinctBytes(SizeFor(seed), seed)};
    WriteFileBytes(FromAnsi(file.path), file.content);
    return file;
  }

  // ---- the window's side -----------------------------------------------------------------------

  // The dialogs of the command just sent: compaction's question and boxes that say the database
  // is in use are allowed, anything else is a problem. Returns whether the database was said to
  // be in use.
  bool InUseSaid(const std::string& command) {
    bool said = false;
    for (const DialogSeen& d : TakeDialogs()) {
      if (IsCompactQuestion(d)) continue;
      if (SaysDatabaseInUse(d)) {
        said = true;
        ++inUseBoxes_;
        continue;
      }
      Problem("a box that does not say the database is in use",
              command + ": \"" + ToAnsi(d.caption) + "\": " + ToAnsi(d.text));
    }
    return said;
  }

  // The database file's bytes, once no other process holds it.
  std::string DatabaseWhenFree() {
    std::string bytes;
    const bool read = PumpUntil(
        [&] {
          HANDLE file =
              CreateFileW(DatabasePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
          if (file == INVALID_HANDLE_VALUE) return false;
          bytes.clear();
          char buffer[65536];
          DWORD got = 0;
          while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            bytes.append(buffer, got);
          }
          CloseHandle(file);
          return true;
        },
        kDatabaseFreeTimeoutMs);
    if (!read) Problem("the database file stayed held by another process for a minute", "");
    return bytes;
  }

  // The window's own records as the database file now holds them. Only the window changes them,
  // and only compaction may remove one, after it was deleted.
  void ReadOwnStates(const std::string& when) {
    const std::vector<Record> records = RecordsIn(DatabaseWhenFree());
    for (auto& [path, own] : own_) {
      if (own.state == OwnState::Compacted) continue;
      const std::vector<const Record*> found = RecordsOf(records, path);
      if (found.size() != 1) {
        Problem("a record of the window is not in the database once",
                when + ": " + path + " is there " + std::to_string(found.size()) + " times");
        continue;
      }
      if (found[0]->content != own.content || found[0]->id != own.id) {
        Problem("a record of the window changed in the database", when + ": " + path);
      }
      own.state = found[0]->active == 1 ? OwnState::Active : OwnState::Deleted;
    }
  }

  // What the list should but does not show of the window's own records: the active ones, or the
  // deleted ones while ViewDeleted is on. Empty when it shows exactly those.
  std::string ListDifference() const {
    const OwnState shown = Settings.ViewDeleted == 1 ? OwnState::Deleted : OwnState::Active;
    std::map<std::string, int32_t> listed;
    for (int row = 1; row <= RowCount(); ++row) {
      const std::string path = ToAnsi(GetCellText(row, kColumnOriginalPath));
      if (own_.count(path)) listed[path] = RowFileId(row);
    }
    int missing = 0, extra = 0, wrongId = 0, expected = 0;
    for (const auto& [path, own] : own_) {
      const bool should = own.state == shown;
      expected += should ? 1 : 0;
      const auto row = listed.find(path);
      if (should && row == listed.end()) ++missing;
      if (!should && row != listed.end()) ++extra;
      if (should && row != listed.end() && row->second != own.id) ++wrongId;
    }
    if (missing + extra + wrongId == 0) return std::string();
    return "the list (" + std::to_string(RowCount()) + " rows) lacks " + std::to_string(missing) +
           " of the window's " + std::to_string(expected) + " records it should show, shows " +
           std::to_string(extra) + " it should not, and " + std::to_string(wrongId) +
           " with another File ID";
  }

  // After a command that reloaded the list: the list must show the window's records unless the
  // command said that the database was in use.
  void CheckListAfter(const std::string& command, bool said) {
    if (said) return;
    if (const std::string difference = ListDifference(); !difference.empty()) {
      Problem("the list does not show the window's records, without a word",
              "after " + command + ", " + difference);
    }
  }

  // Reloads until the list shows the window's records as they are; a reload that shows them
  // otherwise without a word is a problem. Returns false when the list never got right.
  bool ReloadUntilListIsRight() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (ListDifference().empty()) return true;
      DatabaseWhenFree();
      SendCommand(ID_REFRESH_LIST);
      CheckListAfter("reloading the list", InUseSaid("reloading the list"));
    }
    Problem("the list never showed the window's records", ListDifference());
    return false;
  }

  int RowOf(const std::string& path) const {
    for (int row = 1; row <= RowCount(); ++row) {
      if (ToAnsi(GetCellText(row, kColumnOriginalPath)) == path) return row;
    }
    return 0;
  }

  void CheckRowsOf(const std::vector<std::string>& paths) {
    SendCommand(ID_MENU_UNCHECK_ALL);
    for (const std::string& path : paths) {
      if (const int row = RowOf(path)) ListView_SetCheckState(FileList, row - 1, TRUE);
    }
  }

  std::vector<std::string> OwnPaths(OwnState state) const {
    std::vector<std::string> paths;
    for (const auto& [path, own] : own_) {
      if (own.state == state) paths.push_back(path);
    }
    return paths;
  }

  // Drops a new file of distinct content on the window. Stored, it gets its row (and the original
  // goes); not stored, the window must have said that the database is in use, and the original
  // must be as it was. Returns whether it was stored.
  bool StoreOwnFile(const std::wstring& name, uint32_t seed) {
    const QuietFile file = NewSource(windowFolder_, name, seed);
    DropFiles({FromAnsi(file.path)});
    const bool said = InUseSaid("storing a dropped file");
    if (const int row = RowOf(file.path)) {
      own_[file.path] = {file.content, RowFileId(row), OwnState::Active};
      return true;
    }
    if (!said) Problem("a dropped file was not stored, without a word", file.path);
    if (ReadFileBytes(FromAnsi(file.path)) != file.content) {
      Problem("a dropped file that was not stored lost its original", file.path);
    }
    DeleteFileW(FromAnsi(file.path).c_str());
    return false;
  }

  // Restore Checked with every active record of the window checked; their originals are gone, so
  // each is written to its own folder without asking. A restored file must equal its record; one
  // not restored needs the in-use word. The restored files are removed again afterwards.
  void RestoreOwnFiles() {
    if (!ReloadUntilListIsRight()) return;
    const std::vector<std::string> paths = OwnPaths(OwnState::Active);
    if (paths.empty()) return;
    for (const std::string& path : paths) DeleteFileW(FromAnsi(path).c_str());
    CheckRowsOf(paths);
    SendCommand(ID_TB_RESTORE);
    const bool said = InUseSaid("Restore Checked Files");
    int restored = 0;
    for (const std::string& path : paths) {
      const std::wstring file = FromAnsi(path);
      if (PathExists(file)) {
        ++restored;
        if (ReadFileBytes(file) != own_[path].content) {
          Problem("a restored file differs from its record", path);
        }
        DeleteFileW(file.c_str());
      } else if (!said) {
        Problem("Restore Checked Files did not restore a file, without a word", path);
      }
    }
    if (restored > 0) ++restoreRuns_;
    CheckListAfter("Restore Checked Files", said);
  }

  // Delete Checked on the window's oldest active records.
  void DeleteOwnFiles(size_t count) {
    if (!ReloadUntilListIsRight()) return;
    std::vector<std::string> paths = OwnPaths(OwnState::Active);
    std::sort(paths.begin(), paths.end(), [this](const std::string& a, const std::string& b) {
      return own_[a].id < own_[b].id;
    });
    paths.resize(std::min(paths.size(), count));
    if (paths.empty()) return;
    CheckRowsOf(paths);
    SendCommand(ID_TB_DELETE);
    const bool said = InUseSaid("Delete Checked Files");
    ReadOwnStates("after Delete Checked Files");
    for (const std::string& path : paths) {
      if (!said && own_[path].state != OwnState::Deleted) {
        Problem("Delete Checked Files did not mark a record, without a word", path);
      }
    }
    CheckListAfter("Delete Checked Files", said);
  }

  // UnDelete Checked on one deleted record of the window, in the list of deleted records.
  void UndeleteOwnFile() {
    const std::vector<std::string> deleted = OwnPaths(OwnState::Deleted);
    if (deleted.empty()) return;
    SendCommand(ID_TB_VIEW_DELETED);
    CheckListAfter("View Deleted Files", InUseSaid("View Deleted Files"));
    if (ReloadUntilListIsRight()) {
      CheckRowsOf({deleted.front()});
      SendCommand(ID_TB_UNDELETE);
      const bool said = InUseSaid("UnDelete Checked Files");
      ReadOwnStates("after UnDelete Checked Files");
      if (!said && own_[deleted.front()].state != OwnState::Active) {
        Problem("UnDelete Checked Files did not mark a record, without a word", deleted.front());
      }
      CheckListAfter("UnDelete Checked Files", said);
    }
    SendCommand(ID_TB_VIEW_DELETED);
    CheckListAfter("View Deleted Files", InUseSaid("View Deleted Files"));
  }

  // The File IDs of a database file or compaction copy: each must name one file only, across
  // every file seen.
  void RegisterIds(const std::vector<Record>& records, const std::string& where) {
    for (const Record& r : records) {
      const auto [it, added] = idOwner_.insert({r.id, r.path});
      if (!added && it->second != r.path) {
        Problem("a File ID names two files",
                std::to_string(r.id) + ": " + it->second + " and, in " + where + ", " + r.path);
      }
    }
  }

  // Compact Database, answering its question. Done (after the question, no box of its own), the
  // ".cpt" copy holds every record of the window as it was, and the deleted ones are gone from the
  // database; not done, it said that the database was in use and left every record in place. A
  // box of the list reload after it (the other copy took the database first) is no word about
  // the compaction.
  void Compact() {
    ReadOwnStates("before Compact Database");
    SendCommand(ID_MENU_COMPACT_DATABASE);
    const std::vector<DialogSeen>& seen = Dialogs();
    const bool done = !seen.empty() && IsCompactQuestion(seen[0]) &&
                      std::none_of(seen.begin() + 1, seen.end(), [](const DialogSeen& d) {
                        return d.caption == kCompactCaption;
                      });
    const bool said = InUseSaid("Compact Database");
    if (done) {
      ++compactions_;
      if (said) ++heldAfterCompacting_;
      bool whole = false;
      const std::vector<Record> copy =
          RecordsIn(ReadFileBytes(DataFolderW() + L"_torveldata.bin.cpt"), &whole);
      if (!whole) Problem("a .cpt copy is not a whole database file", "");
      RegisterIds(copy, "a .cpt copy");
      for (const auto& [path, own] : own_) {
        if (own.state == OwnState::Compacted) continue;
        const std::vector<const Record*> found = RecordsOf(copy, path);
        if (found.size() != 1 || found[0]->content != own.content) {
          Problem("a .cpt copy lacks a record of the window", path);
        }
      }
    }
    const std::vector<Record> records = RecordsIn(DatabaseWhenFree());
    for (auto& [path, own] : own_) {
      if (own.state != OwnState::Deleted) continue;
      const bool kept = !RecordsOf(records, path).empty();
      if (done && kept) Problem("a compaction kept a deleted record", path);
      if (done && !kept) own.state = OwnState::Compacted;
    }
    ReadOwnStates("after Compact Database");
    CheckListAfter("Compact Database", said);
  }

  // ---- the end ---------------------------------------------------------------------------------

  // Every file of the quiet runs: an acknowledged store is in the database once, byte for byte and
  // active; an unacknowledged one is there once or left its original as it was.
  void CheckQuietStores(const std::vector<Record>& records, const std::vector<QuietRun>& runs) {
    for (const QuietRun& run : runs) {
      if (run.exitCode == kProgramKilled || run.exitCode == kNotStarted) {
        Problem(run.exitCode == kNotStarted ? "a quiet run could not be started"
                                            : "a quiet run did not end by itself",
                run.files.front().path);
      }
      for (const QuietFile& file : run.files) {
        const std::vector<const Record*> found = RecordsOf(records, file.path);
        if (found.size() > 1) {
          Problem("a quiet store is in the database more than once", file.path);
        } else if (found.size() == 1) {
          if (found[0]->content != file.content) {
            Problem("a quiet store's record differs from its file", file.path);
          }
          if (found[0]->active != 1) {
            Problem("a quiet store's record was marked deleted", file.path);
          }
        } else if (run.exitCode == 0) {
          Problem("a quiet run exited 0, but its file is not in the database", file.path);
        } else if (ReadFileBytes(FromAnsi(file.path)) != file.content) {
          Problem("a quiet run that failed left its file neither in the database nor as it was",
                  file.path + " (exit code " + std::to_string(run.exitCode) + ")");
        }
      }
    }
  }

  void CheckOwnRecords(const std::vector<Record>& records) {
    for (const auto& [path, own] : own_) {
      const std::vector<const Record*> found = RecordsOf(records, path);
      const size_t expected = own.state == OwnState::Compacted ? 0 : 1;
      if (found.size() != expected) {
        Problem("at the end, a record of the window is not in the database as often as it should",
                path + " is there " + std::to_string(found.size()) + " times, not " +
                    std::to_string(expected));
      } else if (expected == 1 && (found[0]->content != own.content ||
                                   found[0]->active != (own.state == OwnState::Active ? 1 : 0))) {
        Problem("at the end, a record of the window changed in the database", path);
      }
    }
  }

  int32_t HighestIdSeen() const { return idOwner_.empty() ? 0 : idOwner_.rbegin()->first; }

  std::wstring exe_, quietFolder_, windowFolder_;
  std::map<std::string, OwnRecord> own_;
  std::map<int32_t, std::string> idOwner_;
  struct ProblemsSeen {
    int count = 0;
    std::vector<std::string> examples;
  };
  std::map<std::string, ProblemsSeen> problems_;
  int inUseBoxes_ = 0, compactions_ = 0, restoreRuns_ = 0;
  int heldAfterCompacting_ = 0;  // compactions whose list reload found the database held
};

// The other copy stores in a loop (one file a run, three in every fourth) while the window goes
// round its commands. QB_TWO_COPIES_STORES sets how many files the other copy stores; the window
// compacts and restores at least a tenth as often.
TEST_F(TwoCopiesTest, StoresOfAnotherCopyAreKeptWhileTheWindowCompactsRestoresAndDeletes) {
  const int stores = EnvironmentNumber(L"QB_TWO_COPIES_STORES", 60);
  const int rounds = std::max(4, stores / 10);
  ASSERT_TRUE(OpenWindow());
  for (uint32_t seed = 0; seed < 6; ++seed) {
    ASSERT_TRUE(StoreOwnFile(L"seed" + std::to_wstring(seed) + L".bin", 1000000 + seed));
  }

  std::vector<QuietRun> runs;
  std::atomic<bool> quietDone{false};
  int roundsDone = 0;
  std::mutex roundsLock;
  std::condition_variable roundDone;
  std::thread quiet([&] {
    for (int run = 0, stored = 0; stored < stores; ++run) {
      // The other copy keeps pace with the window, so that their work overlaps to the end: it is
      // never more than a round's share of stores ahead.
      {
        std::unique_lock<std::mutex> lock(roundsLock);
        roundDone.wait(lock, [&] {
          return roundsDone >= rounds || stored * rounds <= (roundsDone + 1) * stores;
        });
      }
      const int count = std::min(run % 4 == 3 ? 3 : 1, stores - stored);
      QuietRun done;
      std::vector<std::string> paths;
      for (int k = 0; k < count; ++k) {
        const uint32_t seed = uint32_t(run * 4 + k);
        done.files.push_back(NewSource(
            quietFolder_, L"q" + std::to_wstring(run) + L"_" + std::to_wstring(k) + L".bin", seed));
        paths.push_back(done.files.back().path);
      }
      done.exitCode = QuietStore(paths);
      runs.push_back(done);
      stored += count;
    }
    quietDone = true;
  });

  for (int round = 0; !quietDone || compactions_ < rounds || restoreRuns_ < rounds; ++round) {
    if (round >= 10 * rounds + 50) {
      Problem("the window's rounds did not reach their compactions and Restore Checked runs",
              std::to_string(compactions_) + " and " + std::to_string(restoreRuns_) + " of " +
                  std::to_string(rounds));
      break;
    }
    StoreOwnFile(L"w" + std::to_wstring(round) + L".bin", 2000000 + uint32_t(round));
    RestoreOwnFiles();
    DeleteOwnFiles(round % 3 == 0 ? 2 : 1);
    if (round % 2 == 1) UndeleteOwnFile();
    Compact();
    {
      std::lock_guard<std::mutex> lock(roundsLock);
      ++roundsDone;
    }
    roundDone.notify_one();
  }
  quiet.join();

  ReloadUntilListIsRight();
  CloseWindow();
  bool whole = false;
  const std::vector<Record> records = RecordsIn(DatabaseBytes(), &whole);
  EXPECT_TRUE(whole) << "the database file is a sequence of whole records";
  RegisterIds(records, "the database");
  CheckQuietStores(records, runs);
  CheckOwnRecords(records);
  for (const Record& r : records) {
    if (r.path.rfind(ToAnsi(quietFolder_), 0) != 0 && !own_.count(r.path)) {
      Problem("the database holds a record no one stored", r.path);
    }
  }
  // The next store gets a File ID above every one the files have held. (Whether MaxFileID itself
  // ever went down is the next test's: here quiet runs save their settings at the same moments.)
  const QuietFile last = NewSource(quietFolder_, L"last.bin", 3000000);
  ASSERT_EQ(QuietStore({last.path}), 0u);
  const std::vector<Record> after = RecordsIn(DatabaseBytes());
  const std::vector<const Record*> stored = RecordsOf(after, last.path);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_GT(stored[0]->id, HighestIdSeen()) << "File ID " << stored[0]->id << " was issued before";

  int acknowledged = 0, files = 0;
  for (const QuietRun& run : runs) {
    files += int(run.files.size());
    acknowledged += run.exitCode == 0 ? int(run.files.size()) : 0;
  }
  std::printf(
      "%zu quiet runs stored %d of %d files; the window: %d compactions (%d of them followed by a "
      "held database), %d Restore Checked runs, %zu records of its own, %d in-use boxes\n",
      runs.size(), acknowledged, files, compactions_, heldAfterCompacting_, restoreRuns_,
      own_.size(), inUseBoxes_);
  EXPECT_GT(acknowledged, 0) << "the other copy stored something while the window worked";
}

// The moment between compaction's last walk of the database and the replace: the compacted file
// is finished, and a store of the other copy made now must not be dropped by the replace. Either
// the compaction still holds the database (the store waits or is refused, and says so by its exit
// code), or the store is in the database afterwards.
// Counts the list loads of the window (each one empties the list first) while it lives.
class ListLoadCounter {
 public:
  ListLoadCounter() { SetWindowSubclass(FileList, Count, kId, reinterpret_cast<DWORD_PTR>(this)); }
  ~ListLoadCounter() { RemoveWindowSubclass(FileList, Count, kId); }
  int Loads() const { return loads_; }

 private:
  static constexpr UINT_PTR kId = 0x5157;
  static LRESULT CALLBACK Count(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR self) {
    if (message == LVM_DELETEALLITEMS) ++reinterpret_cast<ListLoadCounter*>(self)->loads_;
    return DefSubclassProc(list, message, wParam, lParam);
  }
  int loads_ = 0;
};

// What another copy stores reaches the window's list by itself once that store has ended, in one
// load however many files it stored; the rows that were there keep their checks and their
// selection, and the list its sort order.
TEST_F(TwoCopiesTest, TheListFollowsAnotherCopysStoreKeepingChecksAndSelection) {
  ASSERT_TRUE(OpenWindow());
  for (uint32_t i = 1; i <= 3; ++i) {
    ASSERT_TRUE(StoreOwnFile(L"own" + std::to_wstring(i) + L".bin", 4000000 + i));
  }
  ASSERT_EQ(RowCount(), 3);
  ListView_SetCheckState(FileList, 0, TRUE);
  ListView_SetCheckState(FileList, 2, TRUE);
  ListView_SetItemState(FileList, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const std::vector<int32_t> ownIds = {RowFileId(1), RowFileId(2), RowFileId(3)};
  ClickColumn(0);  // sorted by file name
  const bool ascending = SortDirection == 1;

  constexpr int kFiles = 150;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(
        NewSource(quietFolder_, L"q" + std::to_wstring(i) + L".bin", 5000000 + uint32_t(i)).path);
  }
  ListLoadCounter counter;
  std::atomic<bool> ended{false};
  DWORD exitCode = kNotStarted;
  std::thread other([&] {
    exitCode = QuietStore(paths);
    ended = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return ended.load(); }, kQuietRunTimeoutMs));
  other.join();
  ASSERT_EQ(exitCode, 0u);
  ASSERT_TRUE(PumpUntil([] { return RowCount() == 3 + kFiles; }, kDatabaseFreeTimeoutMs))
      << "the list shows " << RowCount() << " rows";
  EXPECT_GE(counter.Loads(), 1);
  EXPECT_LE(counter.Loads(), 2) << "a store of " << kFiles << " files is listed once it ended";
  for (int row = 1; row <= RowCount(); ++row) {
    const int32_t id = RowFileId(row);
    const bool own = std::find(ownIds.begin(), ownIds.end(), id) != ownIds.end();
    EXPECT_EQ(IsRowChecked(row), own && id != ownIds[1]) << "File ID " << id;
  }
  ASSERT_GT(GetSelectedRow(), 0);
  EXPECT_EQ(RowFileId(GetSelectedRow()), ownIds[1]);
  std::vector<std::wstring> names;
  for (const std::vector<std::wstring>& row : ListRows()) names.push_back(LowerCase(row[0]));
  std::vector<std::wstring> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  if (!ascending) std::reverse(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted) << "the rows keep their order by file name";
  EXPECT_TRUE(TakeDialogs().empty()) << "a load of another copy's change says nothing";
}

TEST_F(TwoCopiesTest, AStoreAtTheMomentCompactionReplacesTheDatabaseIsKeptOrRefused) {
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(StoreOwnFile(L"keep.bin", 1));
  ASSERT_TRUE(StoreOwnFile(L"gone.bin", 2));
  const std::string gone = ToAnsi(windowFolder_ + L"gone.bin");
  CheckRowsOf({gone});
  SendCommand(ID_TB_DELETE);
  ASSERT_TRUE(TakeDialogs().empty());

  const QuietFile late = NewSource(quietFolder_, L"late.bin", 3);
  DWORD lateExit = kNotStarted;
  int replaces = 0;
  RunBeforeReplace([&] {
    if (replaces++ == 0) lateExit = QuietStore({late.path});
  });
  SendCommand(ID_MENU_COMPACT_DATABASE);
  RunBeforeReplace(nullptr);
  ASSERT_EQ(replaces, 1) << "the compaction put its compacted file in place";
  InUseSaid("Compact Database");
  CloseWindow();

  const std::vector<Record> records = RecordsIn(DatabaseBytes());
  const std::vector<const Record*> stored = RecordsOf(records, late.path);
  EXPECT_NE(lateExit, kProgramKilled) << "the other copy's store ends by itself";
  if (lateExit == 0) {
    ASSERT_EQ(stored.size(), 1u) << "the other copy's store exited 0 while the compaction was "
                                    "about to replace the database: its record must be kept";
    EXPECT_EQ(stored[0]->content, late.content);
  } else {
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(ReadFileBytes(FromAnsi(late.path)) == late.content)
        << "a store that exited " << lateExit << " leaves its original as it was";
  }
  EXPECT_EQ(RecordsOf(records, ToAnsi(windowFolder_ + L"keep.bin")).size(), 1u);
  EXPECT_TRUE(RecordsOf(records, gone).empty()) << "the compaction went ahead";
}

// Compact Database compacts, and the other copy takes the database file before the window reloads
// its list (the compacted file has the database file's name, and only the compaction's former
// file is still held). The compaction is done: the deleted record is gone, the ".cpt" copy has it,
// and the only other box is the list's, which must not say that nothing was changed - a user
// would take the compaction for one that did not happen, as the loop above once did.
TEST_F(TwoCopiesTest, ACompactionFollowedByAHeldDatabaseSaysOnlyThatTheListIsNotRead) {
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(StoreOwnFile(L"keep.bin", 1));
  ASSERT_TRUE(StoreOwnFile(L"gone.bin", 2));
  const std::string keep = ToAnsi(windowFolder_ + L"keep.bin");
  const std::string gone = ToAnsi(windowFolder_ + L"gone.bin");
  CheckRowsOf({gone});
  SendCommand(ID_TB_DELETE);
  ASSERT_TRUE(TakeDialogs().empty());

  HANDLE other = INVALID_HANDLE_VALUE;
  RunAfterReplace([&] {
    other =
        CreateFileW(DatabasePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  });
  SendCommand(ID_MENU_COMPACT_DATABASE);
  RunAfterReplace(nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE) << "the compacted file took the database file's name";
  CloseHandle(other);

  const std::vector<DialogSeen> dialogs = TakeDialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_TRUE(IsCompactQuestion(dialogs[0]));
  EXPECT_NE(dialogs[1].caption, kCompactCaption) << "the compaction itself said nothing";
  EXPECT_TRUE(SaysDatabaseInUse(dialogs[1])) << ToAnsi(dialogs[1].text);
  EXPECT_EQ(dialogs[1].text.find(L"nothing was changed"), std::wstring::npos)
      << ToAnsi(dialogs[1].text);
  const std::vector<Record> records = RecordsIn(DatabaseBytes());
  EXPECT_EQ(RecordsOf(records, keep).size(), 1u);
  EXPECT_TRUE(RecordsOf(records, gone).empty()) << "the compaction was done";
  const std::vector<Record> copy = RecordsIn(ReadFileBytes(DataFolderW() + L"_torveldata.bin.cpt"));
  EXPECT_EQ(RecordsOf(copy, gone).size(), 1u);

  SendCommand(ID_REFRESH_LIST);
  EXPECT_TRUE(TakeDialogs().empty());
  EXPECT_NE(RowOf(keep), 0);
  EXPECT_EQ(RowCount(), 1);
}

// The moment between the two renames of a compaction's replacement, as ReplaceFileW leaves it:
// the former database file moved to ".cpt" and still held by the compaction, the finished ".tmp"
// not yet in its place, no database file. A real quiet run of the other copy starts then. Its
// start-up must leave the ".tmp" to the compaction (putting it in place itself made the
// compaction's own rename fail) and no open may create a database file (which took the name the
// compacted file needs, so that the compaction could put neither file back): its store waits and
// is refused, keeping its original, while the moment lasts. The compaction then completes.
TEST_F(TwoCopiesTest, AQuietRunBetweenTheRenamesOfACompactionLeavesTheReplacementToIt) {
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(StoreOwnFile(L"keep.bin", 1));
  ASSERT_TRUE(StoreOwnFile(L"gone.bin", 2));
  const std::string keep = ToAnsi(windowFolder_ + L"keep.bin");
  CheckRowsOf({ToAnsi(windowFolder_ + L"gone.bin")});
  SendCommand(ID_TB_DELETE);
  ASSERT_TRUE(TakeDialogs().empty());
  CloseWindow();

  const std::wstring database = DatabasePath(), temp = database + L".tmp",
                     aside = database + L".cpt";
  const std::string former = DatabaseBytes();
  const std::vector<Record> before = RecordsIn(former);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(before[0].path, keep);
  const std::string compacted =
      former.substr(0, header_layout::kHeaderSize + before[0].content.size());
  ASSERT_TRUE(WriteFileBytes(temp, compacted));
  HANDLE compaction = CreateFileW(database.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(compaction, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(MoveFileExW(database.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING));

  const QuietFile early = NewSource(quietFolder_, L"early.bin", 3);
  const DWORD earlyExit = QuietStore({early.path});

  EXPECT_FALSE(PathExists(database)) << "the other copy created a database file";
  EXPECT_TRUE(ReadFileBytes(temp) == compacted) << "the other copy took the compacted file";
  EXPECT_NE(earlyExit, 0u) << "a store while the database is being replaced is refused";
  EXPECT_TRUE(ReadFileBytes(FromAnsi(early.path)) == early.content);
  // The replacement's second rename; the former file stays as the copy.
  EXPECT_TRUE(MoveFileExW(temp.c_str(), database.c_str(), 0)) << GetLastError();
  CloseHandle(compaction);

  ASSERT_EQ(QuietStore({early.path}), 0u);
  const std::vector<Record> after = RecordsIn(DatabaseBytes());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].path, keep);
  EXPECT_EQ(after[0].content, before[0].content);
  EXPECT_EQ(after[1].path, early.path);
  EXPECT_EQ(after[1].content, early.content);
  EXPECT_TRUE(ReadFileBytes(aside) == former);
}

// The window read MaxFileID 2 at its start; the other copy stores x as File ID 3; the window
// deletes x, compacts (x is then only in the .cpt copy) and closes, saving its settings. The next
// store must not be given File ID 3 again.
TEST_F(TwoCopiesTest, AFileIdThatAnotherCopyIssuedIsNeverIssuedAgain) {
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(StoreOwnFile(L"a.bin", 1));
  ASSERT_TRUE(StoreOwnFile(L"b.bin", 2));
  ASSERT_EQ(Settings.MaxFileID, 2);

  const QuietFile x = NewSource(quietFolder_, L"x.bin", 3);
  ASSERT_EQ(QuietStore({x.path}), 0u);
  SendCommand(ID_REFRESH_LIST);
  const int row = RowOf(x.path);
  ASSERT_NE(row, 0) << "the window lists the other copy's store";
  const int32_t xId = RowFileId(row);
  EXPECT_EQ(xId, 3);
  CheckRowsOf({x.path});
  SendCommand(ID_TB_DELETE);
  SendCommand(ID_MENU_COMPACT_DATABASE);
  EXPECT_FALSE(InUseSaid("Compact Database"));
  CloseWindow();
  EXPECT_GE(_wtoi(ReadSetting(L"MaxFileID").c_str()), xId)
      << "the window's save at its close must not lower MaxFileID";
  const std::vector<Record> copy = RecordsIn(ReadFileBytes(DataFolderW() + L"_torveldata.bin.cpt"));
  ASSERT_EQ(RecordsOf(copy, x.path).size(), 1u) << "x is in the .cpt copy";

  const QuietFile y = NewSource(quietFolder_, L"y.bin", 4);
  ASSERT_EQ(QuietStore({y.path}), 0u);
  const std::vector<Record> after = RecordsIn(DatabaseBytes());
  const std::vector<const Record*> stored = RecordsOf(after, y.path);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_GT(stored[0]->id, xId) << "File ID " << xId << " names x in the .cpt copy; y has "
                                << stored[0]->id;
}

}  // namespace
