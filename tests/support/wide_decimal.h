#ifndef HARVOLIN_TESTS_SUPPORT_WIDE_DECIMAL_H_
#define HARVOLIN_TESTS_SUPPORT_WIDE_DECIMAL_H_

#include <string>

namespace harvolin::test {

/// A whole number wider than 64 bits, as running profits can be.
__extension__ typedef __int128 Wide;

/// The decimal text of any 128-bit whole number, as a file that keeps every
/// digit writes it.
inline std::string decimal(Wide value) {
  const bool negative = value < 0;
  std::string digits;
  do {
    const int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    value /= 10;
  } while (value != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_WIDE_DECIMAL_H_
