#include "commands/backup_copy_writer.h"

#include <chrono>
#include <condition_variable>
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

// Each thread runs its own queue of steps in order, taking all that wait at once. A thread is woken
// only once its queue holds a batch (kStepsPerWake steps or kBytesPerWake bytes of content), when
// the writer waits for the threads, or when the content ahead reaches its bound: under Wine every
// wake and every contended lock is a request to the server, which a wake per step made the
// store's largest cost. bytesAhead counts the content the queues hold.
struct BackupCopyWorkers::Threads {
  using Step = std::function<void()>;
  static constexpr size_t kStepsPerWake = 32;
  static constexpr size_t kBytesPerWake = size_t(1) << 20;

  struct Queued {
    Step step;
    size_t bytes = 0;
  };
  struct Queue {
    std::vector<Queued> steps;
    size_t bytes = 0;    // of the content in steps
    bool woken = false;  // the thread is to take steps
    std::condition_variable wake;
  };

  Threads(size_t count, std::function<void()> pulse) : pulse(std::move(pulse)) {
    for (size_t i = 0; i < count; ++i) queues.push_back(std::make_unique<Queue>());
    for (size_t i = 0; i < count; ++i) threads.emplace_back([this, i] { Run(*queues[i]); });
  }
  ~Threads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      for (const std::unique_ptr<Queue>& queue : queues) queue->wake.notify_one();
    }
    for (std::thread& thread : threads) thread.join();
  }

  // The queue for the next copy, taken in turn (called by the writer's thread alone).
  size_t NextQueue() { return std::exchange(next, (next + 1) % queues.size()); }

  void Give(size_t index, Step step, size_t bytes = 0) {
    std::unique_lock<std::mutex> lock(mutex);
    // A piece of content waits while the threads are well behind, unless none is waiting at all
    // (a single piece larger than the bound).
    if (bytesAhead > 0 && bytesAhead + bytes > kBytesAhead) {
      WaitUntil(lock, [&] { return bytesAhead == 0 || bytesAhead + bytes <= kBytesAhead; });
    }
    bytesAhead += bytes;
    ++unfinished;
    Queue& queue = *queues[index];
    queue.steps.push_back({std::move(step), bytes});
    queue.bytes += bytes;
    if (queue.steps.size() >= kStepsPerWake || queue.bytes >= kBytesPerWake) Wake(queue);
  }

  void Wake(Queue& queue) {
    if (queue.woken || queue.steps.empty()) return;
    queue.woken = true;
    queue.wake.notify_one();
  }
  void WakeAll() {
    for (const std::unique_ptr<Queue>& queue : queues) Wake(*queue);
  }

  // Wakes every thread and waits until done, with the lock held (a thread tells the writer after
  // each batch it ran), running pulse about every 20 ms without the lock.
  template <typename Done>
  void WaitUntil(std::unique_lock<std::mutex>& lock, Done done) {
    writerWaiting = true;
    WakeAll();
    while (!writerWake.wait_for(lock, std::chrono::milliseconds(20), done)) {
      lock.unlock();
      if (pulse) pulse();
      lock.lock();
      WakeAll();
    }
    writerWaiting = false;
  }

  void Run(Queue& queue) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      queue.wake.wait(lock, [&] { return queue.woken || stop; });
      if (queue.steps.empty()) {
        if (stop) return;
        queue.woken = false;
        continue;
      }
      std::vector<Queued> batch = std::exchange(queue.steps, {});
      const size_t bytes = std::exchange(queue.bytes, 0);
      queue.woken = stop;  // at the end every step left is taken without a wake
      lock.unlock();
      for (Queued& queued : batch) queued.step();
      const size_t ran = batch.size();
      batch.clear();  // the copies the steps hold are let go outside the lock
      lock.lock();
      bytesAhead -= bytes;
      unfinished -= ran;
      if (writerWaiting) writerWake.notify_one();
    }
  }

  const std::function<void()> pulse;
  std::vector<std::unique_ptr<Queue>> queues;
  size_t next = 0;        // the queue of the next copy
  size_t unfinished = 0;  // steps given and not yet run
  size_t bytesAhead = 0;
  bool stop = false;
  bool writerWaiting = false;
  std::mutex mutex;
  std::condition_variable writerWake;
  std::vector<std::thread> threads;  // last: they start once everything they use is there
};

BackupCopyWorkers::BackupCopyWorkers(std::function<void()> pulse)
    : threads_(std::make_unique<Threads>(kThreads, std::move(pulse))) {}

BackupCopyWorkers::~BackupCopyWorkers() = default;

void BackupCopyWorkers::Wait() {
  std::unique_lock<std::mutex> lock(threads_->mutex);
  threads_->WaitUntil(lock, [&] { return threads_->unfinished == 0; });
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
  thread_ = threads_.NextQueue();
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
