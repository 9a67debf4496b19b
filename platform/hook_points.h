// The places where the test hooks of test_hooks.h step into the platform layer. In the shipped
// program (no QB_TEST_HOOKS) they compile to nothing.
#pragma once

#include "platform/file.h"

#ifdef QB_TEST_HOOKS
bool HookFailThisWrite();  // counts one write or flush; true when it must fail
bool HookIoStopped();      // true once a simulated crash has stopped every change to files
const CalendarTime* HookFixedClock();
const CalendarTime* HookFixedFileTime();
void HookBeforeReplace();  // runs the test's action at the start of ReplaceDiskFile
#else
inline bool HookFailThisWrite() { return false; }
inline bool HookIoStopped() { return false; }
inline const CalendarTime* HookFixedClock() { return nullptr; }
inline const CalendarTime* HookFixedFileTime() { return nullptr; }
inline void HookBeforeReplace() {}
#endif
