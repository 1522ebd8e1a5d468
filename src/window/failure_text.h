#ifndef HARVOLIN_WINDOW_FAILURE_TEXT_H_
#define HARVOLIN_WINDOW_FAILURE_TEXT_H_

#include <exception>
#include <string>
#include <string_view>

namespace harvolin {

/// The title of the window's notice of a failed run, where the toolkit
/// gives its notices one.
inline constexpr std::string_view kFailureTitle = "計算できませんでした";

/// What the window tells its user of `failure`, which ended a run: short,
/// polite Japanese sentences that say what went wrong and what to do,
/// naming a file from the root. Latin letters come only from the file's
/// path, the button's name (Calculation), the user's own text and commands
/// to type; the system's own words are added only to failures the program
/// does not word itself.
std::string failure_text(const std::exception_ptr& failure);

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_FAILURE_TEXT_H_
