#include "database/content_hash.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "database/record_engine.h"

// A piece that is filled and not yet hashed belongs to the thread; the one at next belongs to
// Update while fewer than kPiecesAhead wait. Neither touches the other's outside the lock.
struct ContentHash::Worker {
  explicit Worker(Sha256& hash) : thread([this, &hash] { Run(hash); }) {}
  ~Worker() { Stop(); }

  void Take(const uint8_t* data, size_t size) {
    size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return waiting < kPiecesAhead; });
      slot = next;
    }
    pieces[slot].assign(data, data + size);
    std::lock_guard<std::mutex> lock(mutex);
    next = (next + 1) % kPiecesAhead;
    ++waiting;
    changed.notify_all();
  }

  void Run(Sha256& hash) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return waiting > 0 || stop; });
      if (waiting == 0) return;
      const size_t slot = (next + kPiecesAhead - waiting) % kPiecesAhead;
      lock.unlock();
      hash.Update(pieces[slot].data(), pieces[slot].size());
      lock.lock();
      --waiting;
      changed.notify_all();
    }
  }

  // Lets the thread hash every piece still waiting, then ends it.
  void Stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    thread.join();
  }

  std::array<std::vector<uint8_t>, kPiecesAhead> pieces;
  size_t next = 0;     // the piece Take fills next
  size_t waiting = 0;  // pieces filled and not yet hashed, from (next - waiting) on
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;  // last: it starts once everything it uses is there
};

ContentHash::ContentHash(int64_t contentSize) {
  if (contentSize > int64_t(kContentChunkSize)) worker_ = std::make_unique<Worker>(hash_);
}

ContentHash::~ContentHash() = default;

void ContentHash::Update(const uint8_t* data, size_t size) {
  if (worker_) {
    worker_->Take(data, size);
  } else {
    hash_.Update(data, size);
  }
}

Sha256Digest ContentHash::Finish() {
  if (worker_) worker_->Stop();
  return hash_.Finish();
}
