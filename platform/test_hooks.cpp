#include "platform/test_hooks.h"

#include <utility>

#include "platform/hook_points.h"

namespace {
int failAt = 0;
int crashAfter = 0;
int writesSeen = 0;
bool clockFixed = false, fileTimeFixed = false;
CalendarTime fixedClock, fixedFileTime;
std::function<void()> beforeReplace;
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

void RunBeforeReplace(std::function<void()> action) { beforeReplace = std::move(action); }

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

bool HookIoStopped() { return crashAfter > 0 && writesSeen >= crashAfter; }

const CalendarTime* HookFixedClock() { return clockFixed ? &fixedClock : nullptr; }
const CalendarTime* HookFixedFileTime() { return fileTimeFixed ? &fixedFileTime : nullptr; }

void HookBeforeReplace() {
  if (beforeReplace) beforeReplace();
}
