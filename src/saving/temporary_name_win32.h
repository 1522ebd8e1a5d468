#ifndef HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_
#define HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_

#include <filesystem>
#include <random>
#include <string_view>

// The temporary names of the save (temporary_name) on Windows, whose file
// systems compare names without case: a program ended between the commit's
// first step and the swap leaves such a file; the next save of the same
// target removes it.
namespace harvolin {

/// A generator of the random part of temporary names that no other process
/// is likely to draw at the same time.
std::mt19937_64 temporary_name_generator();

/// Removes the files of `folder` with a temporary name for `target_name` that
/// no program holds open: what saves that ended before their swap left. Any
/// other file, and one that cannot be removed, is left alone.
void remove_leftover_temporaries(const std::filesystem::path& folder,
                                 std::wstring_view target_name) noexcept;

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_
