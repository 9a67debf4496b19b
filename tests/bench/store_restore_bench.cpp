// Storing and restoring one large file through the record engine (AppendRecord and
// WriteContentToFile), against `cp` of the same file measured in the same run. Prints the time
// ratios and the process's peak memory, which must stay near the chunk size whatever the file's
// size.
//
// Environment: QB_BENCH_BYTES (size of the file, default 1 GiB), QB_BENCH_DIR (folder for the
// files, default $TMPDIR or /tmp). Run through scripts/bench.sh.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/header_creation.h"
#include "database/record_content.h"
#include "database/record_engine.h"
#include "database/store_command.h"
#include "tests/bench/bench_files.h"

namespace {

struct BenchFiles {
  std::string folder;  // with a trailing slash
  std::string source, copy, restored;
  int64_t bytes = 0;
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

int64_t PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) BenchFail("failed: " + command);
}

void Cp(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) Run("cp '" + files.source + "' '" + files.copy + "'");
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

// cp followed by an fsync of the copy, the fair baseline for the engine, which flushes each
// record to the disk before it reports success.
void CpAndSync(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    Run("cp '" + files.source + "' '" + files.copy + "' && sync '" + files.copy + "'");
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

void Store(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    state.PauseTiming();
    RemoveDiskFile(DatabaseFileName());
    state.ResumeTiming();
    FileHeader header;
    CreateHeader(files.source, header);
    const AppendStatus status = AppendRecord(header);
    if (!status.Appended()) BenchFail(std::string("append failed: ") + IoErrorText(status.io));
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

void Restore(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    if (WriteContentToFile(1, files.restored) != IoError::None) BenchFail("restore failed");
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BenchFiles& files = Files();
  const char* bytes = std::getenv("QB_BENCH_BYTES");
  files.bytes = bytes ? std::strtoll(bytes, nullptr, 10) : int64_t(1) << 30;
  files.folder = BenchFolder();
  files.source = files.folder + "source.bin";
  files.copy = files.folder + "copy.bin";
  files.restored = files.folder + "restored.bin";
  SetDataFolder(files.folder);
  SetFileIdIssuer([](int32_t) { return 1; });
  MakePatternFile(files.source, files.bytes);
  const int64_t baselineKiB = PeakMemoryKiB();

  for (auto [name, function] : {std::pair{"cp", &Cp}, std::pair{"cp+sync", &CpAndSync},
                                std::pair{"store (AppendRecord)", &Store},
                                std::pair{"restore (WriteContentToFile)", &Restore}}) {
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The restored file must equal the source, or the figures mean nothing.
  Run("cmp '" + files.source + "' '" + files.restored + "'");
  const auto s = [&reporter](const char* name) { return reporter.Seconds(name); };
  std::printf("\nfile size: %s bytes\n", GroupedNumber(files.bytes).c_str());
  std::printf("store   / cp: %.2f   store   / (cp+sync): %.2f\n",
              s("store (AppendRecord)") / s("cp"), s("store (AppendRecord)") / s("cp+sync"));
  std::printf("restore / cp: %.2f   restore / (cp+sync): %.2f\n",
              s("restore (WriteContentToFile)") / s("cp"),
              s("restore (WriteContentToFile)") / s("cp+sync"));
  std::printf("peak memory: %s KiB (%s KiB before storing; chunk size %s KiB)\n",
              GroupedNumber(PeakMemoryKiB()).c_str(), GroupedNumber(baselineKiB).c_str(),
              GroupedNumber(int64_t(kContentChunkSize) / 1024).c_str());

  for (const std::string& path : {files.source, files.copy, files.restored, DatabaseFileName()}) {
    RemoveDiskFile(path);
  }
  rmdir(files.folder.c_str());
  return 0;
}
