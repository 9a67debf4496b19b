#include "platform/test_hooks.h"

#include "platform/hook_points.h"

namespace {
int failAt = 0;
int writesSeen = 0;
bool clockFixed = false, fileTimeFixed = false;
CalendarTime fixedClock, fixedFileTime;
}  // namespace

void FailWriteNumber(int n) {
  failAt = n;
  writesSeen = 0;
}

int WritesSeen() { return writesSeen; }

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
  return failAt > 0 && writesSeen >= failAt;
}

const CalendarTime* HookFixedClock() { return clockFixed ? &fixedClock : nullptr; }
const CalendarTime* HookFixedFileTime() { return fileTimeFixed ? &fixedFileTime : nullptr; }
