#include "platform/test_hooks.h"

#include <atomic>
#include <utility>

#include "platform/hook_points.h"

namespace {
int failAt = 0;
int failReadAt = 0;
bool shortenRead = false;
int readsSeen = 0;
std::atomic<int> opensRefused{0};  // counted by a waiting thread, read by the test's
std::function<void()> beforeReplace, afterReplace;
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

void FailReadNumber(int n, bool shortRead) {
  failReadAt = n;
  shortenRead = shortRead;
  readsSeen = 0;
}

int ReadsSeen() { return readsSeen; }

int OpensRefused() { return opensRefused; }
void ResetOpensRefused() { opensRefused = 0; }

void RunBeforeReplace(std::function<void()> step) { beforeReplace = std::move(step); }
void RunAfterReplace(std::function<void()> step) { afterReplace = std::move(step); }

HookRead HookThisRead() {
  ++readsSeen;
  if (failReadAt <= 0 || readsSeen != failReadAt) return HookRead::Normal;
  return shortenRead ? HookRead::Short : HookRead::Fail;
}

void HookOpenRefused() { ++opensRefused; }

void HookBeforeReplace() {
  if (beforeReplace) beforeReplace();
}

void HookAfterReplace() {
  if (afterReplace) afterReplace();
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
  if (crashAfter > 0) return writesSeen > crashAfter;
  return failAt > 0 && writesSeen >= failAt;
}

void FailNextReplaceHalfWay() { replaceHalfWay = true; }

bool HookReplaceHalfWay() { return std::exchange(replaceHalfWay, false); }

bool HookIoStopped() { return crashAfter > 0 && writesSeen >= crashAfter; }

const CalendarTime* HookFixedClock() { return clockFixed ? &fixedClock : nullptr; }
const CalendarTime* HookFixedFileTime() { return fileTimeFixed ? &fixedFileTime : nullptr; }
