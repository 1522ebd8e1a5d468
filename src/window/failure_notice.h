#ifndef HARVOLIN_WINDOW_FAILURE_NOTICE_H_
#define HARVOLIN_WINDOW_FAILURE_NOTICE_H_

#include <exception>
#include <string>

namespace harvolin {

/// What the window shows of a failed run, and where: beside the entry whose
/// text the run refused, or beside the button for any other failure (the
/// file cannot be saved, memory ran out, the dialog cannot show).
struct FailureNotice {
  std::string widget_name;  ///< the widget it shows beside
  bool at_entry = false;    ///< whether that widget is an entry
  std::string reason;       ///< why the run failed, for the user (failure_text())
};

/// The notice of `failure`, which ended a run.
FailureNotice failure_notice(const std::exception_ptr& failure);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_FAILURE_NOTICE_H_
