#include "window/failure_notice.h"

#include "run/run_inputs.h"
#include "window/handler_report.h"
#include "window/window_layout.h"

namespace harvolin {

FailureNotice failure_notice(const std::exception_ptr& failure, std::string_view cycle_text,
                             std::optional<std::string_view> kazu_text) {
  FailureNotice notice;
  // The failure's message as the report shows it; its type where it has none.
  notice.reason = failure_message(failure).value_or(exception_type_name(failure));
  const std::optional<RunEntry> refused = refused_entry(cycle_text, kazu_text);
  notice.at_entry = refused.has_value();
  if (!refused) {
    notice.widget_name = kCalculationButtonName;
  } else if (*refused == RunEntry::kCycles) {
    notice.widget_name = kCyclesEntryName;
  } else {
    notice.widget_name = kKazuEntryName;
  }
  return notice;
}

}  // namespace harvolin
