// Compaction and Back Up Database of a large database (default 6 GiB in records of 64 MiB, every
// third of them deleted), each against cp of the same bytes and a flush of the copy (`sync FILE`),
// run in turns in the same process so that all of them find the page cache alike:
//   Compact Database    RunCompaction      against cp of a file of the kept bytes' size
//   Back Up Database    WriteDatabaseBackup against cp of the whole database file
// Before each timed run everything written before is flushed (sync), and the compaction's files
// are put back as they were (the ".cpt" it left becomes the database file again). Prints each time
// and its ratio to the cp it is compared with; the goal of both is at most 1.3.
//
// Environment: QB_BENCH_BYTES (size of the database, default 6 GiB), QB_BENCH_DIR (folder for the
// files, default $TMPDIR or /tmp; it needs about 2.5 times QB_BENCH_BYTES free). Run through
// scripts/bench.sh database_file_bench. The Windows program under Wine is timed by
// tests/bench/database_file_scale.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/backup_writes.h"
#include "database/compaction.h"
#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/record_marking.h"
#include "database/store_command.h"
#include "tests/bench/bench_files.h"

namespace {

constexpr int64_t kRecordContent = int64_t(64) << 20;

std::string folder;
int64_t keptBytes = 0;

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) BenchFail("failed: " + command);
}

// Flushes what earlier runs wrote, so that no run pays for another's writes.
void FlushAll() { sync(); }

// cp of `from` to a new file, flushed; the copy is removed again, untimed.
void CopyWithFlush(benchmark::State& state, const std::string& from) {
  const std::string copy = folder + "copy.bin";
  for (auto _ : state) {
    state.PauseTiming();
    FlushAll();
    state.ResumeTiming();
    Shell("cp '" + from + "' '" + copy + "' && sync '" + copy + "'");
    state.PauseTiming();
    RemoveDiskFile(copy);
    state.ResumeTiming();
  }
}

void CopyKept(benchmark::State& state) { CopyWithFlush(state, folder + "kept.bin"); }
void CopyDatabase(benchmark::State& state) { CopyWithFlush(state, DatabaseFileName()); }

void Compact(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FlushAll();
    state.ResumeTiming();
    const CompactionResult result = RunCompaction([](const std::string& path) {
      if (RemoveDiskFile(path) != IoError::None) BenchFail("cannot remove " + path);
    });
    state.PauseTiming();
    if (result.outcome != CompactionOutcome::Compacted || result.io != IoError::None) {
      BenchFail("the compaction failed");
    }
    Database db;
    if (!OpenDatabase(db) || db.length != keptBytes) BenchFail("the compacted file is not whole");
    CloseDatabase(db);
    // The former database file is the ".cpt" now: it becomes the database file again.
    if (ReplaceDiskFile(CompactionCopyName(), DatabaseFileName()) != IoError::None) {
      BenchFail("cannot put the database file back");
    }
    state.ResumeTiming();
  }
}

void BackUp(benchmark::State& state) {
  const std::string backup = DatabaseFileName() + ".bak";
  for (auto _ : state) {
    state.PauseTiming();
    FlushAll();
    state.ResumeTiming();
    if (WriteDatabaseBackup(DatabaseFileName(), backup, backup + ".saving", nullptr, nullptr) !=
        IoError::None) {
      BenchFail("the backup failed");
    }
    state.PauseTiming();
    RemoveDiskFile(backup);
    state.ResumeTiming();
  }
}

void Register(const char* name, void (*run)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, run)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* bytes = std::getenv("QB_BENCH_BYTES");
  const int64_t size = bytes ? std::strtoll(bytes, nullptr, 10) : int64_t(6) << 30;
  const int records = int(std::max<int64_t>(3, size / kRecordContent));
  folder = BenchFolder();
  const std::string source = folder + "source.bin";
  MakePatternFile(source, kRecordContent);
  SetDataFolder(folder);
  int32_t nextId = 0;
  SetFileIdIssuer([&](int32_t) { return ++nextId; });
  std::vector<int32_t> deleted;
  for (int i = 1; i <= records; ++i) {
    FileHeader header;
    if (CreateHeader(source, header) != IoError::None || !AppendRecord(header).Appended()) {
      BenchFail("the store failed");
    }
    if (i % 3 == 0) deleted.push_back(header.FileID());
  }
  RemoveDiskFile(source);
  if (MarkRecords(deleted, 0) != IoError::None) BenchFail("the marking failed");
  const int64_t record = header_layout::kHeaderSize + kRecordContent;
  keptBytes = int64_t(records - int(deleted.size())) * record;
  MakePatternFile(folder + "kept.bin", keptBytes);

  for (int round = 0; round < 3; ++round) {
    Register("cp kept bytes + sync", &CopyKept);
    Register("Compact Database", &Compact);
    Register("cp database + sync", &CopyDatabase);
    Register("Back Up Database", &BackUp);
  }
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double cpKept = reporter.Seconds("cp kept bytes + sync");
  const double compact = reporter.Seconds("Compact Database");
  const double cpDatabase = reporter.Seconds("cp database + sync");
  const double backup = reporter.Seconds("Back Up Database");
  std::printf("\ndatabase: %s bytes in %d records, %zu deleted; kept %s bytes\n",
              GroupedNumber(int64_t(records) * record).c_str(), records, deleted.size(),
              GroupedNumber(keptBytes).c_str());
  std::printf("Compact Database %.2f s / cp kept bytes + sync %.2f s = %.2f (goal <= 1.3)\n",
              compact, cpKept, compact / cpKept);
  std::printf("Back Up Database %.2f s / cp database + sync %.2f s = %.2f (goal <= 1.3)\n", backup,
              cpDatabase, backup / cpDatabase);
  for (const std::string& name : {DatabaseFileName(), CompactionCopyName(), folder + "kept.bin"}) {
    RemoveDiskFile(name);
  }
  rmdir(folder.c_str());
  return 0;
}
