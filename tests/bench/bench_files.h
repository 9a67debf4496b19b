// What the engine benchmarks share: a folder of their own for their files, files of a pattern
// that differs from chunk to chunk, giving up with a reason, and the mean real time of each
// benchmark for the ratios they print. Header-only: each benchmark is a program of its own.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "database/record_engine.h"

[[noreturn]] inline void BenchFail(const std::string& what) {
  std::fprintf(stderr, "benchmark: %s\n", what.c_str());
  std::exit(1);
}

// A new folder under QB_BENCH_DIR (default $TMPDIR or /tmp), with a trailing slash.
inline std::string BenchFolder() {
  const char* chosen = std::getenv("QB_BENCH_DIR");
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(chosen ? chosen : temp ? temp : "/tmp") + "/qb-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) BenchFail("cannot make a folder under " + pattern);
  return pattern + "/";
}

// A file of size bytes, written in chunks; seed makes files of the same size differ.
inline void MakePatternFile(const std::string& path, int64_t size, int seed = 0) {
  DiskFile file;
  if (FileOpen(path, OpenMode::CreateIfMissing, file) != IoError::None) {
    BenchFail("cannot create " + path);
  }
  std::vector<uint8_t> chunk(size_t(std::clamp<int64_t>(size, 1, int64_t(kContentChunkSize))));
  for (int64_t written = 0; written < size;) {
    for (size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = uint8_t((written >> 20) * 31 + int64_t(i) * 7 + seed);
    }
    const size_t n = size_t(std::min<int64_t>(size - written, int64_t(chunk.size())));
    if (FileWrite(file, chunk.data(), n) != IoError::None) BenchFail("cannot write " + path);
    written += int64_t(n);
  }
  FileClose(file);
}

// Keeps each benchmark's mean real time per iteration in seconds, over every run of that name.
class MeanTimeReporter : public benchmark::ConsoleReporter {
 public:
  MeanTimeReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Mean& mean = means_[run.run_name.function_name];
      mean.total += run.GetAdjustedRealTime() / 1e3;  // reported in ms
      ++mean.runs;
    }
  }
  double Seconds(const std::string& name) const {
    const auto found = means_.find(name);
    return found == means_.end() ? 0 : found->second.total / found->second.runs;
  }

 private:
  struct Mean {
    double total = 0;
    int runs = 0;
  };
  std::map<std::string, Mean> means_;
};
