#ifndef HARVOLIN_TESTS_SUPPORT_ZIP_LAYOUT_H_
#define HARVOLIN_TESTS_SUPPORT_ZIP_LAYOUT_H_

#include <filesystem>

namespace harvolin::test {

/// Checks the zip layout of `path` byte by byte, as strict readers do: the
/// entries follow each other from offset 0 without gaps, each local header
/// agrees with its central directory entry (name, flags, method, CRC and
/// sizes, no zip64 or other extra fields), the central directory follows
/// the last entry, and its end record closes the file.
void expect_exact_zip_layout(const std::filesystem::path& path);

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_ZIP_LAYOUT_H_
