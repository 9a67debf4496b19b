// The storage-time backup copies of one store command, written on worker threads from the store's
// own read of each file while the store goes on appending, and kept only just before the commit
// that stores their records. Nothing here decides names or reports anything; it never writes a
// file other than the copies it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/record_engine.h"

// The worker threads of one store command's copies. Each copy's steps run in the order given, on
// one thread; copies run side by side on kThreads threads, taken in turn. A create of a new name
// in a folder of many files costs a scan of the folder under Wine and a flush waits for the disk:
// both run beside the store's own thread. Under Wine every create, mark and close is also a
// request to its one server thread, shared with the store and the window: in
// tests/bench/window_answers.sh three threads were faster than two and as fast as four. The
// content waiting for them is bounded (kBytesAhead), whatever the files' sizes. While the store's
// thread waits for them (Wait, or content beyond the bound), it runs pulse about every 20 ms, so
// that the window keeps painting and answering and Cancel is seen, on a slow disk too. Its
// destructor lets every step given run, then ends the threads.
class BackupCopyWorkers {
 public:
  static constexpr size_t kThreads = 3;
  static constexpr size_t kBytesAhead = size_t(8) << 20;

  explicit BackupCopyWorkers(std::function<void()> pulse);
  ~BackupCopyWorkers();
  BackupCopyWorkers(const BackupCopyWorkers&) = delete;
  BackupCopyWorkers& operator=(const BackupCopyWorkers&) = delete;

  // Waits until every step given so far has run.
  void Wait();

 private:
  friend class BackupCopyWriter;
  struct Threads;
  std::unique_ptr<Threads> threads_;
};

// The copy of source (as the disk spells it) for the record with File ID id, at name (over a file
// of that name), its content given through Sink while the record is appended. The copy is
// journaled (JournalBackupCopy) before its steps are given to the workers, which create it with
// source's attributes and marked to be removed when its handle closes (platform/copy_file.h): a
// failed or killed write leaves no part of a copy, and a kill in the moment between its create and
// its mark, or after Publish but before its record was stored, leaves a whole or empty copy that
// the next start removes with the cut-off store (the write journal is flushed before the first
// Publish of a commit). The copy costs one name looked up. An empty name is no copy (Failure says
// why).
class BackupCopyWriter {
 public:
  BackupCopyWriter(BackupCopyWorkers& workers, int32_t id, const std::wstring& source,
                   const std::wstring& name);
  ~BackupCopyWriter();  // a copy that was not published goes with its handle
  BackupCopyWriter(const BackupCopyWriter&) = delete;
  BackupCopyWriter& operator=(const BackupCopyWriter&) = delete;

  // Takes the content as the store reads it (copied for the workers); always returns None: the
  // record does not depend on its copy.
  ContentSink Sink();
  // Once the record is appended with all its content, before the store command commits it: the
  // copy is to be flushed, to keep its name with source's last-write time and attributes, and to
  // be closed. Done once workers.Wait returns.
  void Publish();
  // After workers.Wait, when the commit that was to store the record failed: a published copy is
  // removed again.
  void Withdraw();
  // After workers.Wait: why the copy is not in place (a full disk, a name that cannot be created);
  // empty when it is.
  const std::wstring& Failure() const;

 private:
  struct Copy;
  BackupCopyWorkers::Threads& threads_;
  std::shared_ptr<Copy> copy_;
  size_t thread_ = 0;
};
