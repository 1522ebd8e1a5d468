#ifndef HARVOLIN_TESTS_SUPPORT_SCRATCH_DIRECTORY_H_
#define HARVOLIN_TESTS_SUPPORT_SCRATCH_DIRECTORY_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace harvolin::test {

/// A fresh, empty directory under the system's temporary directory that is
/// the current working directory while the object lives, and is removed with
/// everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()), path_(create_fresh()) {
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// The names of the entries of the directory `relative` (default: this one).
  std::set<std::string> entries(const std::filesystem::path& relative = ".") const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / relative)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  /// Makes a directory of a name no one else has under the temporary
  /// directory, private to its owner, and returns its path.
  static std::filesystem::path create_fresh() {
    std::random_device entropy;
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          parent / ("harvolin_test." + std::to_string(entropy()));
      // create_directory() is false when the name is taken: try another.
      if (std::filesystem::create_directory(candidate)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
        return candidate;
      }
    }
    throw std::runtime_error("Cannot create a scratch directory in " + parent.string());
  }

  std::filesystem::path previous_;
  std::filesystem::path path_;
};

/// The whole content of the file at `path`.
inline std::string file_content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Writes `content` as the whole file at `path`.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_SCRATCH_DIRECTORY_H_
