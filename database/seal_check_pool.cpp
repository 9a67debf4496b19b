#include "database/seal_check_pool.h"

#include <algorithm>

#include "database/sha256.h"

// A record is hashed by one worker at a time, piece by piece in order; the pieces waiting are the
// pool's copies. Everything but the hash state of a record that a worker is hashing belongs to
// whoever holds the lock.
struct SealCheckPool::Record {
  FileHeader header;
  int64_t headerAt = -1;
  Sha256 hash;
  std::deque<std::vector<uint8_t>> pieces;  // given and not yet hashed
  bool ended = false;                       // End was called: no more pieces come
  bool hashing = false;                     // a worker is hashing its front piece
};

namespace {

// SHA-256 runs at about 2 GB/s on one core with the processor's instructions: a few workers keep
// up with the disk.
constexpr unsigned kMostWorkers = 4;

}  // namespace

SealCheckPool::SealCheckPool() {
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

SealCheckPool::~SealCheckPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
}

void SealCheckPool::Begin(const FileHeader& header, int64_t headerAt) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return records_.size() < kRecordsAhead; });
  records_.push_back(std::make_unique<Record>());
  current_ = records_.back().get();
  current_->header = header;
  current_->headerAt = headerAt;
}

void SealCheckPool::Update(const uint8_t* data, size_t size) {
  std::vector<uint8_t> piece;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return queued_ == 0 || queued_ + size <= kQueuedBytes; });
    queued_ += size;
    // A piece hashed before lends its memory: new memory for every piece costs more than the copy.
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  piece.assign(data, data + size);
  std::lock_guard<std::mutex> lock(mutex_);
  current_->pieces.push_back(std::move(piece));
  changed_.notify_all();
}

void SealCheckPool::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  current_->ended = true;
  JudgeIfHashed(*current_);
  current_ = nullptr;
  changed_.notify_all();
}

std::vector<SealMismatch> SealCheckPool::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return records_.empty(); });
  std::sort(mismatches_.begin(), mismatches_.end(),
            [](const SealMismatch& a, const SealMismatch& b) { return a.headerAt < b.headerAt; });
  return std::move(mismatches_);
}

void SealCheckPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Record* record = nullptr;
    changed_.wait(lock, [&] {
      record = nullptr;
      for (const std::unique_ptr<Record>& waiting : records_) {
        if (!waiting->hashing && !waiting->pieces.empty()) {
          record = waiting.get();
          break;
        }
      }
      return stop_ || record != nullptr;
    });
    if (stop_) return;
    record->hashing = true;
    std::vector<uint8_t> piece = std::move(record->pieces.front());
    record->pieces.pop_front();
    lock.unlock();
    record->hash.Update(piece.data(), piece.size());
    lock.lock();
    queued_ -= piece.size();
    spare_.push_back(std::move(piece));
    record->hashing = false;
    JudgeIfHashed(*record);
    changed_.notify_all();
  }
}

void SealCheckPool::JudgeIfHashed(Record& record) {
  if (!record.ended || record.hashing || !record.pieces.empty()) return;
  const SealState state = SealStateOf(record.header, record.hash.Finish());
  if (state == SealState::ContentChanged || state == SealState::FieldsChanged) {
    mismatches_.push_back({record.header, record.headerAt, state});
  }
  records_.erase(
      std::find_if(records_.begin(), records_.end(),
                   [&](const std::unique_ptr<Record>& r) { return r.get() == &record; }));
}
