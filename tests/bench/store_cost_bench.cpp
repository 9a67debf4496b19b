// What a store costs through the record engine, as the store command runs it: one 1 GiB file, and
// 10,000 small files in one command (CreateHeader and AppendToStore for each, one FinishStore).
// Prints the mean time of each. tests/bench/store_cost.sh builds this same file against an
// earlier commit of the engine too and runs both side by side, so that the figures compare the
// engine of today with that one on the same disk at the same moment.
//
// Environment: QB_BENCH_BYTES (size of the large file, default 1 GiB), QB_BENCH_FILES (number of
// small files, default 10,000), QB_BENCH_DIR (folder for the files, default $TMPDIR or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "tests/bench/bench_files.h"

namespace {

struct BenchFiles {
  std::string folder;  // with a trailing slash
  std::string large;
  std::vector<std::string> small;
  int64_t bytes = 0;
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

void StoreAll(const std::vector<std::string>& paths) {
  StoreCommand command;
  for (const std::string& path : paths) {
    FileHeader header;
    if (CreateHeader(path, header, command.highestFileId) != IoError::None)
      BenchFail("no entry " + path);
    const AppendStatus status = AppendToStore(command, header);
    if (!status.Appended()) BenchFail(std::string("append failed: ") + IoErrorText(status.io));
  }
  if (FinishStore(command) != IoError::None) BenchFail("the store could not be flushed");
}

void StoreLarge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDiskFile(DatabaseFileName());
    state.ResumeTiming();
    StoreAll({Files().large});
  }
  state.SetBytesProcessed(state.iterations() * Files().bytes);
}

void StoreSmall(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDiskFile(DatabaseFileName());
    state.ResumeTiming();
    StoreAll(Files().small);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Files().small.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchFiles& files = Files();
  const char* bytes = std::getenv("QB_BENCH_BYTES");
  const char* count = std::getenv("QB_BENCH_FILES");
  files.bytes = bytes ? std::strtoll(bytes, nullptr, 10) : int64_t(1) << 30;
  const int smallFiles = count ? std::atoi(count) : 10000;
  files.folder = BenchFolder();
  files.large = files.folder + "large.bin";
  MakePatternFile(files.large, files.bytes, 0);
  for (int i = 0; i < smallFiles; ++i) {
    files.small.push_back(files.folder + "small" + std::to_string(i) + ".txt");
    MakePatternFile(files.small.back(), 200 + (i * 397) % 8000, i);
  }
  SetDataFolder(files.folder);
  int32_t next = 0;
  SetFileIdIssuer([&next](int32_t highest) { return next = std::max(next, highest) + 1; });

  benchmark::RegisterBenchmark("store_1GiB_file", &StoreLarge)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("store_10000_small_files", &StoreSmall)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  RemoveDiskFile(files.large);
  for (const std::string& path : files.small) RemoveDiskFile(path);
  RemoveDiskFile(DatabaseFileName());
  rmdir(files.folder.c_str());
  return 0;
}
