/*
 * Reads the system clock and converts it to local calendar fields.
 */
#include "workbook/local_time.h"

#include <time.h>

namespace harvolin {

LocalTime local_time_now() {
  const time_t now = ::time(nullptr);
  tm fields{};
  // Returning {} yields LocalTime's defaults, 1980-01-01 00:00:00.
  if (now == static_cast<time_t>(-1) || ::localtime_r(&now, &fields) == nullptr) return {};
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
          fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace harvolin
