/*
 * Turns a caught exception into the reason to show and the widget to show it at, which depends on
 * the exception's type.
 */
#include "window/failure_notice.h"

#include <optional>

#include "run/entry_refusal.h"
#include "window/failure_text.h"
#include "window/window_layout.h"

namespace harvolin {
namespace {

/// The entry whose text `failure` refuses; nothing for any other failure.
std::optional<RunEntry> refused_entry(const std::exception_ptr& failure) {
  // An exception_ptr does not reveal its type, so it is rethrown and sorted by the handlers.
  try {
    std::rethrow_exception(failure);
  } catch (const EntryRefusal& refusal) {
    return refusal.entry();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

FailureNotice failure_notice(const std::exception_ptr& failure) {
  FailureNotice notice;
  notice.reason = failure_text(failure);
  const std::optional<RunEntry> refused = refused_entry(failure);
  notice.at_entry = refused.has_value();
  if (!refused) {
    notice.widget_name = kCalculationButtonName;
  } else if (*refused == RunEntry::kCycles) {
    notice.widget_name = kCyclesEntryName;
  } else {
    // Reached for any refused entry but kCycles, so a further RunEntry value would land here.
    notice.widget_name = kKazuEntryName;
  }
  return notice;
}

}  // namespace harvolin
