#include "base/clock.h"

#include <time.h>

#include <cstdio>

namespace dth {

std::string rfc3339UTC(std::chrono::system_clock::time_point t) {
  // floor, not truncation towards zero, so times before 1970 drop their fraction too.
  auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  time_t tt = static_cast<time_t>(secs);
  struct tm tm {};
  ::gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace dth
