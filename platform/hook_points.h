// The places where the test hooks of test_hooks.h step into the platform layer. In the shipped
// program (no QB_TEST_HOOKS) they compile to nothing.
#pragma once

#include "platform/file.h"

// What a test asks of one read.
enum class HookRead { Normal, Fail, Short };

#ifdef QB_TEST_HOOKS
bool HookFailThisWrite();   // counts one write or flush; true when it must fail
HookRead HookThisRead();    // counts one read; whether it must fail or deliver fewer bytes
void HookOpenRefused();     // counts an open refused because another handle holds the file
void HookBeforeReplace();   // runs the test's step just before a file is replaced
void HookAfterReplace();    // runs the test's step just after a file was replaced
bool HookIoStopped();       // true once a simulated crash has stopped every change to files
bool HookReplaceHalfWay();  // true once, for the replacement that must stop between its steps
const CalendarTime* HookFixedClock();
const CalendarTime* HookFixedFileTime();
#else
inline bool HookFailThisWrite() { return false; }
inline HookRead HookThisRead() { return HookRead::Normal; }
inline void HookOpenRefused() {}
inline void HookBeforeReplace() {}
inline void HookAfterReplace() {}
inline bool HookIoStopped() { return false; }
inline bool HookReplaceHalfWay() { return false; }
inline const CalendarTime* HookFixedClock() { return nullptr; }
inline const CalendarTime* HookFixedFileTime() { return nullptr; }
#endif
