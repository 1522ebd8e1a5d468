#ifndef HARVOLIN_WINDOW_FAILURE_NOTICE_H_
#define HARVOLIN_WINDOW_FAILURE_NOTICE_H_

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace harvolin {

/// What the window shows of a failed run, and where: beside the entry whose
/// text the run refused, or beside the button for any other failure (the
/// file cannot be saved, the dialog cannot show).
struct FailureNotice {
  std::string widget_name;  ///< the widget it shows beside
  bool at_entry = false;    ///< whether that widget is an entry
  std::string reason;       ///< why the run failed, on one line
};

/// The notice of `failure`, which ended a run that read `cycle_text` and,
/// when it got that far, `kazu_text`. The reason is the failure's message as
/// the report on standard error shows it.
FailureNotice failure_notice(const std::exception_ptr& failure, std::string_view cycle_text,
                             std::optional<std::string_view> kazu_text);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_FAILURE_NOTICE_H_
