#include "window/failure_notice.h"

#include "run/run_inputs.h"
#include "text/visible_text.h"
#include "window/handler_report.h"
#include "window/window_layout.h"

namespace harvolin {
namespace {

/// The failure's message as the report shows it; the type where there is
/// no message.
std::string reason_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return visible_text(e.what());
  } catch (...) {
    return exception_type_name(failure);
  }
}

}  // namespace

FailureNotice failure_notice(const std::exception_ptr& failure, std::string_view cycle_text,
                             std::optional<std::string_view> kazu_text) {
  FailureNotice notice;
  notice.reason = reason_of(failure);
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
