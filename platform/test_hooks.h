// Test-only controls of the platform layer: a countdown that fails the Nth write or flush with
// "disk full", one that fails (or shortens) the Nth read, reads of a bad range of a file that
// always fail, a simulated crash after the Nth write,
// a count of opens refused by another handle, steps run just before and after a file is replaced,
// and a fixed clock and fixed file times. Linked only into test programs (the qb_platform_testable
// library); the shipped program has none of this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// What becomes of the read that FailReadNumber picks.
enum class ReadFault {
  Error,      // it fails (IoError::Other); the reads after it go through again
  Short,      // it delivers only part of what it was asked for (and what the file holds), without
              // an error; the reads after it go through again
  BadSector,  // it fails, and so does every later read of that file that touches a byte it asked
              // for (FailReadsOfRange over those bytes)
};

// After this call, reads 1 .. n-1 go through and read n meets fault. n <= 0 switches it off. Only
// FileRead counts.
void FailReadNumber(int n, ReadFault fault = ReadFault::Error);
int ReadsSeen();  // reads seen since the last FailReadNumber call

// A bad sector: from this call on, every read of the file opened as path that touches a byte of
// [from, to) fails (IoError::Other), however often it is tried; reads that touch none of them go
// through. One range at a time: a call replaces the last one, and from >= to switches it off.
void FailReadsOfRange(const std::string& path, int64_t from, int64_t to);

// Opens refused with a sharing violation since the last call of ResetOpensRefused (or the start).
int OpensRefused();
void ResetOpensRefused();

// step runs at the start of every replacement of one file by another (ReplaceDiskFile and
// ReplaceHeldDiskFile), before anything changes; nullptr switches it off.
void RunBeforeReplace(std::function<void()> step);
// step runs at the end of every replacement that succeeded, before its caller goes on (for
// ReplaceHeldDiskFile: while the caller still holds the former file); nullptr switches it off.
void RunAfterReplace(std::function<void()> step);
// step runs at the start of every Win32 file copy that is told its progress (CopyDiskFile with a
// progress), on the thread that copies, before anything is copied; nullptr switches it off.
void RunBeforeCopy(std::function<void()> step);

// The next ReplaceHeldDiskFile (POSIX and Win32 layers) stops between the two steps of a two-step
// replacement and cannot undo the first: the held file is moved to the aside name, `from` stays
// where it is, and the call fails with operation MoveBack (see platform/file.h).
void FailNextReplaceHalfWay();

// Writes and flushes seen since the last FailWriteNumber or CrashAfterWriteNumber call (counted
// whether or not failing).
int WritesSeen();

// Replaces LocalClock() / the lastWrite of FileEntryOf() with a fixed value; nullptr restores the
// real one.
void FixLocalClock(const CalendarTime* time);
void FixFileTimes(const CalendarTime* time);
