// Test-only controls of the platform layer: a countdown that fails the Nth write or flush with
// "disk full", a simulated crash after the Nth write, a fixed clock and fixed file times, and an
// action run at the moment one file is about to replace another.
// Linked only into test programs (the qb_platform_testable library); the shipped program has none
// of this.
#pragma once

#include <functional>

#include "platform/file.h"

// After this call, writes and flushes 1 .. n-1 succeed and the nth fails with IoError::DiskFull
// (and so does every later one until the countdown is reset). n <= 0 switches failing off.
// A file copy counts as a write (each chunk, on POSIX) and so does a replacement of one file by
// another (ReplaceDiskFile).
void FailWriteNumber(int n);

// A simulated crash: writes and flushes 1 .. n go through; from then on every call that changes a
// file fails and changes nothing (writes, flushes, cuts, copies, removals and replacements), as
// if the process had died right after write n. The files then hold what a new run would find.
// n <= 0 switches it off. FailWriteNumber and CrashAfterWriteNumber each switch the other off.
void CrashAfterWriteNumber(int n);

// Writes and flushes seen since the last FailWriteNumber or CrashAfterWriteNumber call (counted
// whether or not failing).
int WritesSeen();

// Replaces LocalClock() / the lastWrite of FileEntryOf() with a fixed value; nullptr restores the
// real one.
void FixLocalClock(const CalendarTime* time);
void FixFileTimes(const CalendarTime* time);

// Runs action at the start of every ReplaceDiskFile, before it moves anything: the moment a
// finished file (a compacted database) is about to take another's place, where a test can let
// another process act. nullptr switches it off.
void RunBeforeReplace(std::function<void()> action);
