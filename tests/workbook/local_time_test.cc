#include "workbook/local_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace harvolin {
namespace {

TEST(LocalTimeTest, NowReadsAsTheSystemsClockInItsTimeZone) {
  const std::time_t before = std::time(nullptr);
  const LocalTime now = local_time_now();
  const std::time_t after = std::time(nullptr);

  // Back through the C library's own conversion, the fields name a moment
  // between the two readings of the clock.
  std::tm fields{};
  fields.tm_year = now.year - 1900;
  fields.tm_mon = now.month - 1;
  fields.tm_mday = now.day;
  fields.tm_hour = now.hour;
  fields.tm_min = now.minute;
  fields.tm_sec = now.second;
  fields.tm_isdst = -1;
  const std::time_t moment = std::mktime(&fields);
  EXPECT_GE(moment, before);
  EXPECT_LE(moment, after);
  EXPECT_EQ(fields.tm_mon, now.month - 1) << "the fields were out of range";
  EXPECT_EQ(fields.tm_mday, now.day) << "the fields were out of range";
}

}  // namespace
}  // namespace harvolin
