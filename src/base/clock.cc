#include "base/clock.h"

#include <cstdio>

namespace dth {

std::string rfc3339UTC(std::chrono::system_clock::time_point t) {
  // floor, not truncation towards zero, so times before 1970 drop their fraction too.
  // Calendar arithmetic rather than gmtime_r, which reads the time zone file first.
  using namespace std::chrono;
  const sys_seconds secs = floor<seconds>(t);
  const sys_days day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{secs - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace dth
