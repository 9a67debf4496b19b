// The places where the test hooks of test_hooks.h step into the platform layer. In the shipped
// program (no QB_TEST_HOOKS) they compile to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

// What a test asks of one read.
enum class HookRead { Normal, Fail, Short };

// Where the next read of file starts: defined by each file layer, asked by the hooks only while a
// test fails reads by where they lie.
int64_t ReadStartOf(const DiskFile& file);

#ifdef QB_TEST_HOOKS
bool HookFailThisWrite();  // counts one write or flush; true when it must fail
// Counts one read of size bytes of file, from where its position is; whether it must fail or
// deliver fewer bytes.
HookRead HookThisRead(const DiskFile& file, size_t size);
void HookOpenRefused();     // counts an open refused because another handle holds the file
void HookBeforeReplace();   // runs the test's step just before a file is replaced
void HookAfterReplace();    // runs the test's step just after a file was replaced
void HookBeforeCopy();      // runs the test's step just before a file copy with progress starts
bool HookIoStopped();       // true once a simulated crash has stopped every change to files
bool HookReplaceHalfWay();  // true once, for the replacement that must stop between its steps
const CalendarTime* HookFixedClock();
const CalendarTime* HookFixedFileTime();
#else
inline bool HookFailThisWrite() { return false; }
inline HookRead HookThisRead(const DiskFile&, size_t) { return HookRead::Normal; }
inline void HookOpenRefused() {}
inline void HookBeforeReplace() {}
inline void HookAfterReplace() {}
inline void HookBeforeCopy() {}
inline bool HookIoStopped() { return false; }
inline bool HookReplaceHalfWay() { return false; }
inline const CalendarTime* HookFixedClock() { return nullptr; }
inline const CalendarTime* HookFixedFileTime() { return nullptr; }
#endif
