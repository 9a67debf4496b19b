// Checking the seals of many records as their content streams past (compaction's copy): the
// SHA-256 of each record's content is computed on worker threads, several records at once, while
// the caller goes on reading and writing; the verdicts are collected at the end, in file order.
// It holds at most kQueuedBytes of content copies and kRecordsAhead records not yet judged,
// whatever the records' sizes; it reads and writes no file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "database/file_header.h"
#include "database/record_seal.h"

class SealCheckPool {
 public:
  static constexpr size_t kQueuedBytes = size_t(64) << 20;
  static constexpr size_t kRecordsAhead = 64;

  SealCheckPool();
  ~SealCheckPool();  // stops the workers; records not yet judged are dropped
  SealCheckPool(const SealCheckPool&) = delete;
  SealCheckPool& operator=(const SealCheckPool&) = delete;

  // Begins the next record, whose header (at headerAt) HeaderSealState judged Intact; waits while
  // kRecordsAhead records are not yet judged.
  void Begin(const FileHeader& header, int64_t headerAt);
  // The next piece of that record's content, copied for a worker (waiting while kQueuedBytes are
  // queued).
  void Update(const uint8_t* data, size_t size);
  // That record's content is all given.
  void End();
  // Waits until every record begun is judged; the ones whose content does not match their seal
  // (SealState::ContentChanged or FieldsChanged), in the order they were begun.
  std::vector<SealMismatch> Finish();

 private:
  struct Record;

  void Work();
  // With the lock held: judges record once all of it is hashed, and lets it go.
  void JudgeIfHashed(Record& record);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Record>> records_;  // begun and not yet judged, in order
  Record* current_ = nullptr;                    // the record Update feeds
  size_t queued_ = 0;                            // bytes of the pieces not yet hashed
  std::vector<SealMismatch> mismatches_;         // judged, in the order they were judged
  std::vector<std::vector<uint8_t>> spare_;      // hashed pieces, whose memory the next ones reuse
  bool stop_ = false;
  std::vector<std::thread> workers_;  // last: they start once everything they use is there
};
