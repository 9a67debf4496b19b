// The SHA-256 of a record's content as it streams past, for the store, repair, Verify Database
// and the checked writes (compaction checks many records at once: seal_check_pool.h): a content
// of more than one chunk is hashed on a worker thread of its own, a few chunks behind the
// caller's reading and writing, so that hashing overlaps the I/O; a smaller one is hashed in
// place, where a thread would cost more than it saves. The worker touches nothing but its own
// copies of the chunks and the hash state; the copies it holds at once are bounded (kPiecesAhead
// chunks), whatever the content's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "database/sha256.h"

class ContentHash {
 public:
  static constexpr size_t kPiecesAhead = 8;

  explicit ContentHash(int64_t contentSize);
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // Takes the next piece of the content: hashed at once, or copied for the worker (waiting while
  // it is kPiecesAhead pieces behind).
  void Update(const uint8_t* data, size_t size);
  // The digest of everything given, once the worker has caught up; the object is spent then.
  Sha256Digest Finish();

 private:
  struct Worker;

  Sha256 hash_;
  std::unique_ptr<Worker> worker_;  // only for a content of more than one chunk
};
