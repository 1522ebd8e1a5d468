/*
 * Copies the local time that Windows reports, whose fields need no adjustment.
 */
#include "workbook/local_time.h"

#include <windows.h>

namespace harvolin {

LocalTime local_time_now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace harvolin
