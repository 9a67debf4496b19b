#include "commands/backup_copy_writer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "commands/backup.h"
#include "commands/write_journal.h"
#include "platform/copy_file.h"
#include "platform/path_parts.h"
#include "state/ansi_text.h"
#include "state/program_folders.h"

// One copy's state. Between the writer's handing of a step to the threads and Wait, it belongs to
// the thread that runs the copy's steps; the writer reads it only after Wait.
struct BackupCopyWriter::Copy {
  std::wstring name;
  std::string source;
  CopiedFromSource taken;
  DiskFile file;
  bool published = false;
  std::wstring failure;

  void Fail(const std::wstring& reason) {
    if (failure.empty()) failure = reason;
    FileClose(file);  // still marked: the copy goes with it
  }
};

// Each thread runs its own queue of steps in order; bytesAhead counts the content the queues hold.
struct BackupCopyWorkers::Threads {
  using Step = std::function<void()>;

  explicit Threads(size_t count) : queues(count) {
    for (size_t i = 0; i < count; ++i) threads.emplace_back([this, i] { Run(i); });
  }
  ~Threads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
  }

  void Give(size_t queue, Step step, size_t bytes = 0) {
    std::unique_lock<std::mutex> lock(mutex);
    // A piece of content waits while the threads are well behind, unless none is waiting at all
    // (a single piece larger than the bound).
    changed.wait(lock, [&] { return bytesAhead == 0 || bytesAhead + bytes <= kBytesAhead; });
    bytesAhead += bytes;
    ++unfinished;
    queues[queue].push_back({std::move(step), bytes});
    changed.notify_all();
  }

  void Run(size_t queue) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return !queues[queue].empty() || stop; });
      if (queues[queue].empty()) return;
      Queued next = std::move(queues[queue].front());
      queues[queue].pop_front();
      lock.unlock();
      next.step();
      next.step = nullptr;  // the copy it holds is let go outside the lock
      lock.lock();
      bytesAhead -= next.bytes;
      --unfinished;
      changed.notify_all();
    }
  }

  struct Queued {
    Step step;
    size_t bytes = 0;
  };
  std::vector<std::deque<Queued>> queues;
  size_t next = 0;        // the queue of the next copy
  size_t unfinished = 0;  // steps given and not yet run
  size_t bytesAhead = 0;
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread> threads;  // last: they start once everything they use is there
};

BackupCopyWorkers::BackupCopyWorkers() : threads_(std::make_unique<Threads>(kThreads)) {}

BackupCopyWorkers::~BackupCopyWorkers() = default;

void BackupCopyWorkers::Wait(const std::function<void()>& pulse) {
  std::unique_lock<std::mutex> lock(threads_->mutex);
  while (!threads_->changed.wait_for(lock, std::chrono::milliseconds(20),
                                     [&] { return threads_->unfinished == 0; })) {
    lock.unlock();
    if (pulse) pulse();
    lock.lock();
  }
}

namespace {

std::wstring Reason(const IoError& error) { return FromAnsi(IoErrorText(error)); }

}  // namespace

BackupCopyWriter::BackupCopyWriter(BackupCopyWorkers& workers, int32_t id,
                                   const std::wstring& source, const std::wstring& name)
    : threads_(*workers.threads_), copy_(std::make_shared<Copy>()) {
  copy_->name = name;
  if (name.empty()) {
    copy_->failure = L"its name would lie outside the data folder " + DataFolderPath();
    return;
  }
  copy_->source = ToUtf8(source);
  JournalBackupCopy(id, name);
  {
    std::lock_guard<std::mutex> lock(threads_.mutex);
    thread_ = threads_.next;
    threads_.next = (threads_.next + 1) % threads_.queues.size();
  }
  threads_.Give(thread_, [copy = copy_] {
    if (const IoError read = CopiedFromSourceOf(copy->source, copy->taken); read != IoError::None) {
      copy->failure = Reason(read);
      return;
    }
    if (const IoError opened = CreateCopyFile(ToUtf8(copy->name), copy->taken, copy->file);
        opened != IoError::None) {
      // File ID and storage time make the copy's name longer than its file's; the file systems
      // then say "not found" or "invalid name", which would not tell the user why.
      constexpr size_t kFileNameMax = 255;
      const bool tooLong = copy->name.size() - NameStartOfPath(copy->name) > kFileNameMax;
      copy->Fail(
          tooLong ? L"the copy's name would be longer than the 255 characters a file name may have"
                  : Reason(opened));
    }
  });
}

BackupCopyWriter::~BackupCopyWriter() {
  if (copy_->name.empty()) return;
  threads_.Give(thread_, [copy = copy_] { FileClose(copy->file); });
}

ContentSink BackupCopyWriter::Sink() {
  return [this](const uint8_t* data, size_t size) {
    if (copy_->name.empty()) return IoError::None;
    threads_.Give(
        thread_,
        [copy = copy_, bytes = std::vector<uint8_t>(data, data + size)] {
          if (!copy->file.IsOpen()) return;
          if (const IoError error = FileWrite(copy->file, bytes.data(), bytes.size());
              error != IoError::None) {
            copy->Fail(Reason(error));
          }
        },
        size);
    return IoError::None;
  };
}

void BackupCopyWriter::Publish() {
  if (copy_->name.empty()) return;
  threads_.Give(thread_, [copy = copy_] {
    if (!copy->file.IsOpen()) return;
    if (const IoError kept = KeepCopyFile(copy->file, copy->taken); kept != IoError::None) {
      copy->Fail(Reason(kept));
      return;
    }
    FileClose(copy->file);
    copy->published = true;
  });
}

void BackupCopyWriter::Withdraw() {
  if (!std::exchange(copy_->published, false)) return;
  RemoveTemporaryCopy(copy_->name);
}

const std::wstring& BackupCopyWriter::Failure() const { return copy_->failure; }
