#ifndef HARVOLIN_WINDOW_HANDLER_REPORT_H_
#define HARVOLIN_WINDOW_HANDLER_REPORT_H_

#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace harvolin {

/// The readable name of the type of the exception that `failure` holds
/// ("std::invalid_argument"), or "unknown exception" when it is not derived
/// from std::exception.
std::string exception_type_name(const std::exception_ptr& failure);

/// The message of the std::exception that `failure` holds, as
/// visible_text() shows it; nothing for a failure that is no std::exception.
std::optional<std::string> failure_message(const std::exception_ptr& failure);

/// One line that tells what failed and where:
/// "Exception in <where>: <type>: <what()>", or
/// "Exception in <where>: unknown exception" for a failure that is no
/// std::exception; <where> and <what()> as visible_text() shows them, so
/// that no message, whatever text it quotes, breaks the line.
std::string describe_failure(std::string_view where, const std::exception_ptr& failure);

/// Runs `handler` and catches whatever it throws, so that no exception
/// reaches the toolkit's frames. A failure is written to `err` as one
/// describe_failure() line, with `where` naming the handler. Returns true when
/// the handler ended normally.
bool run_handler(std::string_view where, const std::function<void()>& handler,
                 std::ostream& err);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_HANDLER_REPORT_H_
