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

void Fail(const std::string& what) {
  std::fprintf(stderr, "store_restore_bench: %s\n", what.c_str());
  std::exit(1);
}

int64_t PeakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// The source file, written in chunks with a pattern that differs from chunk to chunk.
void MakeSourceFile(BenchFiles& files) {
  DiskFile file;
  if (FileOpen(files.source, OpenMode::CreateIfMissing, file) != IoError::None) {
    Fail("cannot create " + files.source);
  }
  std::vector<uint8_t> chunk(kContentChunkSize);
  for (int64_t written = 0; written < files.bytes;) {
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t((written >> 20) * 31 + i * 7);
    const size_t n = size_t(std::min<int64_t>(files.bytes - written, int64_t(chunk.size())));
    if (FileWrite(file, chunk.data(), n) != IoError::None) Fail("cannot write " + files.source);
    written += int64_t(n);
  }
  FileClose(file);
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) Fail("failed: " + command);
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
    if (!status.Appended()) Fail(std::string("append failed: ") + IoErrorText(status.io));
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

void Restore(benchmark::State& state) {
  const BenchFiles& files = Files();
  for (auto _ : state) {
    if (WriteContentToFile(1, files.restored) != IoError::None) Fail("restore failed");
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}

// Keeps each benchmark's mean real time per iteration, for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
      }
    }
  }
  std::map<std::string, double> seconds;
};

std::string BenchFolder() {
  const char* chosen = std::getenv("QB_BENCH_DIR");
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(chosen ? chosen : temp ? temp : "/tmp") + "/qb-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a folder under " + pattern);
  return pattern + "/";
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
  MakeSourceFile(files);
  const int64_t baselineKiB = PeakMemoryKiB();

  for (auto [name, function] : {std::pair{"cp", &Cp}, std::pair{"cp+sync", &CpAndSync},
                                std::pair{"store (AppendRecord)", &Store},
                                std::pair{"restore (WriteContentToFile)", &Restore}}) {
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The restored file must equal the source, or the figures mean nothing.
  Run("cmp '" + files.source + "' '" + files.restored + "'");
  auto& s = reporter.seconds;
  std::printf("\nfile size: %s bytes\n", GroupedNumber(files.bytes).c_str());
  std::printf("store   / cp: %.2f   store   / (cp+sync): %.2f\n",
              s["store (AppendRecord)"] / s["cp"], s["store (AppendRecord)"] / s["cp+sync"]);
  std::printf("restore / cp: %.2f   restore / (cp+sync): %.2f\n",
              s["restore (WriteContentToFile)"] / s["cp"],
              s["restore (WriteContentToFile)"] / s["cp+sync"]);
  std::printf("peak memory: %s KiB (%s KiB before storing; chunk size %s KiB)\n",
              GroupedNumber(PeakMemoryKiB()).c_str(), GroupedNumber(baselineKiB).c_str(),
              GroupedNumber(int64_t(kContentChunkSize) / 1024).c_str());

  for (const std::string& path : {files.source, files.copy, files.restored, DatabaseFileName()}) {
    RemoveDiskFile(path);
  }
  rmdir(files.folder.c_str());
  return 0;
}
