// The clock of the Windows benchmark drivers (tests/bench/*_bench.cpp built for Windows): the real
// time a piece of work takes, by the performance counter. Header-only: each driver is a program of
// its own.
#pragma once

#include <windows.h>

#include <functional>

inline double SecondsOf(const std::function<void()>& work) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  work();
  QueryPerformanceCounter(&end);
  return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}
