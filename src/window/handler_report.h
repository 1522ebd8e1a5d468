#ifndef HARVOLIN_WINDOW_HANDLER_REPORT_H_
#define HARVOLIN_WINDOW_HANDLER_REPORT_H_

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace harvolin {

/// The readable name of the type of the exception that `failure` holds
/// ("std::invalid_argument"), or "unknown exception" when it is not derived
/// from std::exception.
std::string exception_type_name(const std::exception_ptr& failure);

/// `text` (UTF-8, or not) as it can be shown on one line without changing
/// what a terminal shows elsewhere: line breaks, tabs and other control
/// characters (C0, DEL, C1), the Unicode controls of text direction and bytes
/// that are no UTF-8 written as visible escapes: \n, \r, \t, \xNN for a
/// byte or an ASCII control, \uXXXX for the others. Anything else is kept.
std::string visible_text(std::string_view text);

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
