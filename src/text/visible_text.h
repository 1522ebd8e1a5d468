#ifndef HARVOLIN_TEXT_VISIBLE_TEXT_H_
#define HARVOLIN_TEXT_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

namespace harvolin {

/// `text` (UTF-8, or not) as it can be shown on one line without changing
/// what a terminal shows elsewhere: line breaks, tabs and other control
/// characters (C0 with NUL, DEL, C1), the Unicode line and paragraph
/// separators, every character that draws nothing (the zero-width space and
/// joiners, the soft hyphen, the byte-order mark, the controls of text
/// direction: is_default_ignorable()) and bytes that are no UTF-8 written as
/// visible escapes: \n, \r, \t, \xNN for a byte or an ASCII
/// control, \uXXXX or \UXXXXXXXX for the others. Anything else is kept. The result holds
/// no NUL, so it survives being passed on as a C string (an exception's
/// what()).
std::string visible_text(std::string_view text);

}  // namespace harvolin

#endif  // HARVOLIN_TEXT_VISIBLE_TEXT_H_
