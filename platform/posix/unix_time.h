// Unix times as the platform seam's file time ticks (100 nanoseconds since 1601-01-01 UTC), and
// local calendar fields as Unix times: shared by the POSIX layer and the in-memory disk, which
// keep times the Unix way. Header only.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/file.h"

namespace unix_time {

constexpr int64_t kEpochGap = 11644473600;  // seconds from 1601-01-01 to 1970-01-01
constexpr int64_t kTicksPerSecond = 10000000;

inline int64_t TicksOf(int64_t seconds, int64_t nanoseconds = 0) {
  return (seconds + kEpochGap) * kTicksPerSecond + nanoseconds / 100;
}

inline int64_t SecondsOf(int64_t ticks) { return ticks / kTicksPerSecond - kEpochGap; }

// The local calendar time with the time-zone rules of that date (mktime, daylight saving as that
// day has it); nothing when it cannot be converted.
inline std::optional<int64_t> SecondsOfLocalTime(const CalendarTime& local) {
  tm time{};
  time.tm_year = local.year - 1900;
  time.tm_mon = local.month - 1;
  time.tm_mday = local.day;
  time.tm_hour = local.hour;
  time.tm_min = local.minute;
  time.tm_sec = local.second;
  time.tm_isdst = -1;
  const time_t seconds = mktime(&time);
  if (seconds == time_t(-1)) return std::nullopt;
  return int64_t(seconds);
}

}  // namespace unix_time
