// The SHA-256 of a record's content as it streams past, for the store, compaction, Verify
// Database and the checked writes: a content of more than one chunk is hashed on a worker thread
// of its own, so that hashing one chunk overlaps the caller's reading and writing of the next;
// a smaller one is hashed in place, where a thread would cost more than it saves. The worker
// touches nothing but its own copy of the chunk and the hash state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "database/sha256.h"

class ContentHash {
 public:
  explicit ContentHash(int64_t contentSize);
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // Takes the next piece of the content: hashed at once, or copied for the worker once it has
  // finished the piece before.
  void Update(const uint8_t* data, size_t size);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest Finish();

 private:
  void Work();
  void StopWorker();

  Sha256 hash_;
  bool background_ = false;
  std::vector<uint8_t> piece_;
  bool pieceWaiting_ = false;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
};
