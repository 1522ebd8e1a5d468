#ifndef HARVOLIN_WORKBOOK_LOCAL_TIME_H_
#define HARVOLIN_WORKBOOK_LOCAL_TIME_H_

namespace harvolin {

/// A moment on the local calendar and clock, as people read it.
struct LocalTime {
  int year = 1980;  ///< e.g. 2026
  int month = 1;    ///< 1 to 12
  int day = 1;      ///< 1 to 31
  int hour = 0;     ///< 0 to 23
  int minute = 0;   ///< 0 to 59
  int second = 0;   ///< 0 to 60 (a leap second)
};

/// Now, in the system's time zone; 1980-01-01 00:00:00 should the system
/// be unable to tell.
LocalTime local_time_now();

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_LOCAL_TIME_H_
