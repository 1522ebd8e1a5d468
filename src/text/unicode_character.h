#ifndef HARVOLIN_TEXT_UNICODE_CHARACTER_H_
#define HARVOLIN_TEXT_UNICODE_CHARACTER_H_

namespace harvolin {

/// True for a code point that Unicode counts as white space (the White_Space
/// property: the ASCII spaces, the no-break and the ideographic space among
/// others).
bool is_white_space(char32_t code_point);

/// The value 0 to 9 of a decimal digit of any script (general category Nd),
/// or -1 for any other code point.
int decimal_digit_value(char32_t code_point);

/// True for a code point that draws nothing (the Default_Ignorable_Code_Point
/// property: the zero-width space, joiners, the soft hyphen, the byte-order
/// mark, the controls of text direction among others).
bool is_default_ignorable(char32_t code_point);

}  // namespace harvolin

#endif  // HARVOLIN_TEXT_UNICODE_CHARACTER_H_
