// The header walk over a database of many small records, against a plain scan of the same file
// in 1 MiB reads, run in turns in the same process so that all read a file the page cache holds
// alike: the start-up's walk (LoadList) and a search by name that matches every row
// (SearchDatabase without content). Prints each time and its ratio to the scan.
//
// Environment: QB_BENCH_RECORDS (how many records, default 100,000; content of 100 to 8,000
// bytes each), QB_BENCH_DIR (folder for the file, default $TMPDIR or /tmp). Run through
// scripts/bench.sh walk_bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "database/list_loading.h"
#include "database/record_engine.h"
#include "database/search_match.h"
#include "tests/bench/bench_files.h"

namespace {

int64_t records = 100000;
int64_t databaseBytes = 0;

// records records of the sizes the scale script's files have, written in 1 MiB pieces.
void MakeDatabase() {
  DiskFile file;
  if (FileOpen(DatabaseFileName(), OpenMode::CreateIfMissing, file) != IoError::None) {
    BenchFail("cannot create " + DatabaseFileName());
  }
  std::vector<uint8_t> pending;
  const auto flushPending = [&] {
    if (FileWrite(file, pending.data(), pending.size()) != IoError::None) {
      BenchFail("cannot write " + DatabaseFileName());
    }
    pending.clear();
  };
  for (int64_t i = 1; i <= records; ++i) {
    const int32_t size = int32_t(100 + (i * 7919) % 7901);
    FileHeader header;
    char name[64];
    std::snprintf(name, sizeof name, "c:\\bench\\f%07lld.txt", static_cast<long long>(i));
    header.SetOriginalPath(name);
    header.SetFileExt(".txt");
    header.SetFileSize(size);
    header.SetFileDate("2026-01-02 03:04:05");
    header.SetStorageDate("2026-01-02 03:04:05");
    header.SetFileID(int32_t(i));
    header.SetActiveFlag(1);
    header.SetDescription("Text file");
    pending.insert(pending.end(), header.bytes.begin(), header.bytes.end());
    pending.resize(pending.size() + size_t(size), uint8_t(i));
    if (pending.size() >= kContentChunkSize) flushPending();
  }
  flushPending();
  databaseBytes = FileLength(file);
  FileClose(file);
}

void PlainScan(benchmark::State& state) {
  for (auto _ : state) {
    DiskFile file;
    if (FileOpen(DatabaseFileName(), OpenMode::MustExist, file) != IoError::None) {
      BenchFail("cannot open the database");
    }
    uint64_t sum = 0;
    const IoError read =
        ReadInChunks(file, 0, FileLength(file), [&](const uint8_t* data, size_t size) {
          sum += data[0] + data[size - 1];
          return IoError::None;
        });
    FileClose(file);
    if (read != IoError::None) BenchFail("the scan failed");
    benchmark::DoNotOptimize(sum);
  }
}

void StartUpWalk(benchmark::State& state) {
  for (auto _ : state) {
    int64_t rows = 0;
    const IoError loaded = LoadList({[] {}, [&](const FileHeader&) { ++rows; }}, 0);
    if (loaded != IoError::None || rows != records) BenchFail("the list did not load whole");
  }
}

void SearchByName(benchmark::State& state) {
  SearchQuery query;
  query.term = "txt";
  query.lowerCase = [](std::string&) {};  // the names are lower case already
  for (auto _ : state) {
    int64_t matches = 0;
    const IoError searched = SearchDatabase(query, [&](const FileHeader&) { ++matches; });
    if (searched != IoError::None || matches != records) BenchFail("the search did not match all");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (const char* chosen = std::getenv("QB_BENCH_RECORDS")) records = std::atoll(chosen);
  const std::string folder = BenchFolder();
  SetDataFolder(folder);
  MakeDatabase();

  // In turns: scan, start-up walk, search, scan, ...
  for (int round = 0; round < 3; ++round) {
    for (const auto& [name, run] :
         {std::pair{"plain scan in 1 MiB reads", &PlainScan},
          std::pair{"start-up walk", &StartUpWalk}, std::pair{"search by name", &SearchByName}}) {
      benchmark::RegisterBenchmark(name, run)
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double scan = reporter.Seconds("plain scan in 1 MiB reads");
  const double walk = reporter.Seconds("start-up walk");
  const double search = reporter.Seconds("search by name");
  std::printf("\n%s records, %s bytes\n", GroupedNumber(records).c_str(),
              GroupedNumber(databaseBytes).c_str());
  std::printf(
      "plain scan: %.4f s   start-up walk: %.4f s (%.2fx)   search by name: %.4f s (%.2fx)\n", scan,
      walk, walk / scan, search, search / scan);
  RemoveDiskFile(DatabaseFileName());
  rmdir(folder.c_str());
  return 0;
}
