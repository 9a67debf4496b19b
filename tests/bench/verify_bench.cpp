// Verify Database of a database holding one sealed 1 GiB record, against `openssl dgst -sha256`
// of the same database file, run in turns in the same process so that both read a file the page
// cache holds alike. Prints both times and their ratio.
//
// Environment: QB_BENCH_BYTES (size of the stored file, default 1 GiB), QB_BENCH_DIR (folder for
// the files, default $TMPDIR or /tmp). Run through scripts/bench.sh verify_bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/header_creation.h"
#include "database/record_engine.h"
#include "database/sha256.h"
#include "database/store_command.h"
#include "database/verification.h"
#include "tests/bench/bench_files.h"

namespace {

void Openssl(benchmark::State& state) {
  const std::string command = "openssl dgst -sha256 '" + DatabaseFileName() + "' >/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) BenchFail("failed: " + command);
  }
}

void Verify(benchmark::State& state) {
  for (auto _ : state) {
    const VerifyReport report = VerifyDatabase();
    if (report.intact != 1 || !report.AllSealedIntact()) BenchFail("the record does not verify");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* bytes = std::getenv("QB_BENCH_BYTES");
  const int64_t size = bytes ? std::strtoll(bytes, nullptr, 10) : int64_t(1) << 30;
  const std::string folder = BenchFolder();
  const std::string source = folder + "source.bin";
  MakePatternFile(source, size);
  SetDataFolder(folder);
  SetFileIdIssuer([](int32_t) { return 1; });
  FileHeader header;
  CreateHeader(source, header);
  if (!AppendRecord(header).Appended()) BenchFail("the store failed");
  RemoveDiskFile(source);

  // In turns: openssl, Verify, openssl, Verify, ...
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("openssl dgst -sha256", &Openssl)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Verify Database", &Verify)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double openssl = reporter.Seconds("openssl dgst -sha256");
  const double verify = reporter.Seconds("Verify Database");
  std::printf("\ndatabase: %s bytes, SHA-256 by %s\n", GroupedNumber(size + 500).c_str(),
              ActiveSha256Form() == Sha256Form::ProcessorInstructions ? "the SHA instructions"
                                                                      : "the portable form");
  std::printf("openssl dgst -sha256: %.3f s   Verify Database: %.3f s   ratio %.2f\n", openssl,
              verify, verify / openssl);
  RemoveDiskFile(DatabaseFileName());
  rmdir(folder.c_str());
  return 0;
}
