/*
 * Checks that rfc3339UTC writes times in UTC with whole seconds, dropping the fraction, not
 * rounding it.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace dth {
namespace {

TEST(ClockTest, WholeSecondsInUtc) {
  using namespace std::chrono;
  sys_days day = year{2025} / March / 1;
  EXPECT_EQ(rfc3339UTC(day + 9h + 30min + 999ms), "2025-03-01T09:30:00Z");
  EXPECT_EQ(rfc3339UTC(day + 9h + 30min + 750ms), "2025-03-01T09:30:00Z");
  // Half a second before the epoch is -0.5 s; cutting toward zero would give 1970-01-01T00:00:00Z,
  // so the fraction has to go downward.
  EXPECT_EQ(rfc3339UTC(sys_days{year{1969} / December / 31} + 23h + 59min + 59s + 500ms),
            "1969-12-31T23:59:59Z");
  EXPECT_EQ(rfc3339UTC(sys_days{year{2024} / February / 29} + 23h + 59min + 59s),
            "2024-02-29T23:59:59Z");
  EXPECT_EQ(rfc3339UTC(sys_days{year{2100} / March / 1}), "2100-03-01T00:00:00Z");
}

}  // namespace
}  // namespace dth
