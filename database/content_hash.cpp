#include "database/content_hash.h"

#include "database/record_engine.h"

ContentHash::ContentHash(int64_t contentSize)
    : background_(contentSize > int64_t(kContentChunkSize)) {
  if (background_) worker_ = std::thread([this] { Work(); });
}

ContentHash::~ContentHash() { StopWorker(); }

void ContentHash::Update(const uint8_t* data, size_t size) {
  if (!background_) {
    hash_.Update(data, size);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pieceWaiting_; });
  piece_.assign(data, data + size);
  pieceWaiting_ = true;
  changed_.notify_all();
}

Sha256Digest ContentHash::Finish() {
  StopWorker();
  return hash_.Finish();
}

void ContentHash::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pieceWaiting_ || stop_; });
    if (!pieceWaiting_) return;
    // The piece is the worker's while it is waiting: Update does not touch it until it is done.
    lock.unlock();
    hash_.Update(piece_.data(), piece_.size());
    lock.lock();
    pieceWaiting_ = false;
    changed_.notify_all();
  }
}

// Waits for the last piece to be hashed and ends the worker.
void ContentHash::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  worker_.join();
}
