/*
 * Holds the faults, counters and callbacks a test sets, and answers the Hook functions that the
 * disk code calls around its reads, writes, copies and replacements. The state is file-wide, so a
 * setting lasts until another call changes it. Only the two counters that other threads touch are
 * atomic; set the rest before starting a thread that reads them.
 */
#include "platform/test_hooks.h"

#include <atomic>
#include <utility>

#include "platform/hook_points.h"

namespace {
int failAt = 0;
int failReadAt = 0;
ReadFault readFault = ReadFault::Error;
int readsSeen = 0;
struct BadRange {
  std::string path;
  int64_t from = 0, to = 0;
} badRange;
std::atomic<int> opensRefused{0};  // counted by a waiting thread, read by the test's
std::function<void()> beforeReplace, afterReplace, beforeCopy;
int crashAfter = 0;
bool replaceHalfWay = false;
// Counted by the store's backup-copy threads too.
std::atomic<int> writesSeen{0};
bool clockFixed = false, fileTimeFixed = false;
CalendarTime fixedClock, fixedFileTime;
}  // namespace

void FailWriteNumber(int n) {
  failAt = n;
  crashAfter = 0;
  writesSeen = 0;
}

void CrashAfterWriteNumber(int n) {
  crashAfter = n;
  failAt = 0;
  writesSeen = 0;
}

int WritesSeen() { return writesSeen; }

void FailReadNumber(int n, ReadFault fault) {
  failReadAt = n;
  readFault = fault;
  readsSeen = 0;
}

void FailReadsOfRange(const std::string& path, int64_t from, int64_t to) {
  badRange = {path, from, to};
}

int ReadsSeen() { return readsSeen; }

int OpensRefused() { return opensRefused; }
void ResetOpensRefused() { opensRefused = 0; }

void RunBeforeReplace(std::function<void()> step) { beforeReplace = std::move(step); }
void RunAfterReplace(std::function<void()> step) { afterReplace = std::move(step); }
void RunBeforeCopy(std::function<void()> step) { beforeCopy = std::move(step); }

HookRead HookThisRead(const DiskFile& file, size_t size) {
  ++readsSeen;
  const bool rangeSet = badRange.from < badRange.to && file.path == badRange.path;
  const bool picked = failReadAt > 0 && readsSeen == failReadAt;
  if (!rangeSet && !picked) return HookRead::Normal;
  const int64_t at = ReadStartOf(file);
  // Tested before the countdown, so a picked read fails here even when Short was asked for. With
  // [512, 1024) bad, 512 bytes at 0 miss it, since 0 + 512 > 512 is false; 512 bytes at 1000 hit
  // it.
  if (rangeSet && at < badRange.to && at + int64_t(size) > badRange.from) return HookRead::Fail;
  if (!picked) return HookRead::Normal;
  if (readFault == ReadFault::Short) return HookRead::Short;
  // Takes over the single range slot, so a retry fails by the range test although the count has
  // moved on.
  if (readFault == ReadFault::BadSector) badRange = {file.path, at, at + int64_t(size)};
  return HookRead::Fail;
}

void HookOpenRefused() { ++opensRefused; }

void HookBeforeReplace() {
  if (beforeReplace) beforeReplace();
}

void HookAfterReplace() {
  if (afterReplace) afterReplace();
}

void HookBeforeCopy() {
  if (beforeCopy) beforeCopy();
}

void FixLocalClock(const CalendarTime* time) {
  clockFixed = time != nullptr;
  if (time) fixedClock = *time;
}

void FixFileTimes(const CalendarTime* time) {
  fileTimeFixed = time != nullptr;
  if (time) fixedFileTime = *time;
}

bool HookFailThisWrite() {
  ++writesSeen;
  // With 3 set, a crash lets write 3 through and fails write 4, while the countdown below already
  // fails write 3.
  if (crashAfter > 0) return writesSeen > crashAfter;
  return failAt > 0 && writesSeen >= failAt;
}

void FailNextReplaceHalfWay() { replaceHalfWay = true; }

bool HookReplaceHalfWay() { return std::exchange(replaceHalfWay, false); }

// Counts nothing itself. Write n is already counted when this is asked, hence >=: with 3 set, a
// removal after the third write is refused.
bool HookIoStopped() { return crashAfter > 0 && writesSeen >= crashAfter; }

const CalendarTime* HookFixedClock() { return clockFixed ? &fixedClock : nullptr; }
const CalendarTime* HookFixedFileTime() { return fileTimeFixed ? &fixedFileTime : nullptr; }
