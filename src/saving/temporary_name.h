#ifndef HARVOLIN_SAVING_TEMPORARY_NAME_H_
#define HARVOLIN_SAVING_TEMPORARY_NAME_H_

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// The hidden names a save gives its new content beside the target, on every
// system: ".<target name>.XXXXXX.harvolin-tmp", XXXXXX drawn at random. Each
// system's names are of its own characters (bytes on Linux, UTF-16 units on
// Windows) and compared its own way; what a crashed save left is found by
// them (temporary_name_posix, temporary_name_win32).
namespace harvolin {

/// How many fresh names a save tries before giving up.
inline constexpr int kTemporaryNameAttempts = 100;

/// The longest name of a file in a folder, in the system's units: Linux's
/// NAME_MAX bytes, Windows' 255 UTF-16 units.
inline constexpr std::size_t kLongestFileName = 255;

/// Whether two parts of names are the same name to the file system: exactly
/// equal on Linux, equal without case on Windows.
template <class Char>
using SameName = bool (*)(std::basic_string_view<Char> a, std::basic_string_view<Char> b);

/// A fresh temporary name for the target `target_name` (a name, not a path),
/// `target_name` cut short where the whole would be longer than
/// kLongestFileName; XXXXXX drawn from `random`.
std::string temporary_name_for(std::string_view target_name, std::mt19937_64& random);
/// The same in UTF-16 units, for Windows.
std::wstring temporary_name_for(std::wstring_view target_name, std::mt19937_64& random);

/// Whether `candidate` is a name temporary_name_for() makes for `target_name`,
/// the target's name and the suffix compared by `same` (exactly by default).
bool is_temporary_name_for(std::string_view candidate, std::string_view target_name,
                           SameName<char> same = nullptr);
/// The same in UTF-16 units, for Windows.
bool is_temporary_name_for(std::wstring_view candidate, std::wstring_view target_name,
                           SameName<wchar_t> same = nullptr);

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_TEMPORARY_NAME_H_
