#ifndef HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_
#define HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

// The hidden names the Windows save writes its new content under, beside the
// target: ".<target name>.XXXXXX.harvolin-tmp", XXXXXX drawn at random. A
// program ended between the commit's first step and the swap leaves such a
// file; the next save of the same target removes it.
namespace harvolin {

/// A fresh temporary name for the target `target_name` (a name, not a path),
/// `target_name` cut short where the whole would be too long for a name.
std::wstring temporary_name_for(std::wstring_view target_name, std::mt19937_64& generator);

/// Whether `candidate` is a name temporary_name_for() makes for `target_name`
/// (letters compared as the file system compares them, without case).
bool is_temporary_name_for(std::wstring_view candidate, std::wstring_view target_name);

/// Removes the files of `folder` with a temporary name for `target_name` that
/// no program holds open: what saves that ended before their swap left. Any
/// other file, and one that cannot be removed, is left alone.
void remove_leftover_temporaries(const std::filesystem::path& folder,
                                 std::wstring_view target_name) noexcept;

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_TEMPORARY_NAME_WIN32_H_
