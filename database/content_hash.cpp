#include "database/content_hash.h"

#include "database/record_engine.h"

ContentHash::ContentHash(int64_t contentSize)
    : background_(contentSize > int64_t(kContentChunkSize)) {
  if (background_) worker_ = std::thread([this] { Work(); });
}

ContentHash::~ContentHash() { StopWorker(); }

// A piece that is filled and not yet hashed belongs to the worker; the one at next_ belongs to
// Update while fewer than kPiecesAhead wait. Neither touches the other's outside the lock.
void ContentHash::Update(const uint8_t* data, size_t size) {
  if (!background_) {
    hash_.Update(data, size);
    return;
  }
  size_t slot = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ < kPiecesAhead; });
    slot = next_;
  }
  pieces_[slot].assign(data, data + size);
  std::lock_guard<std::mutex> lock(mutex_);
  next_ = (next_ + 1) % kPiecesAhead;
  ++waiting_;
  changed_.notify_all();
}

Sha256Digest ContentHash::Finish() {
  StopWorker();
  return hash_.Finish();
}

void ContentHash::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ > 0 || stop_; });
    if (waiting_ == 0) return;
    const size_t slot = (next_ + kPiecesAhead - waiting_) % kPiecesAhead;
    lock.unlock();
    hash_.Update(pieces_[slot].data(), pieces_[slot].size());
    lock.lock();
    --waiting_;
    changed_.notify_all();
  }
}

// Lets the worker hash every piece still waiting, then ends it.
void ContentHash::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  worker_.join();
}
