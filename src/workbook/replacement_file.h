#ifndef HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_
#define HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_

#include <filesystem>
#include <string_view>

namespace harvolin {

/// A new, uniquely named, empty file in the directory of `target`, to be
/// written by someone else and then put in place of `target` in one step.
/// Until commit() succeeds `target` is not touched; a file that is not
/// committed is removed again, whatever happens.
class ReplacementFile {
 public:
  /// Creates the file ".<target name>.XXXXXX" beside `target`, with the
  /// permissions a newly created file gets (0666 less the umask).
  /// Throws std::runtime_error naming `target` and the system's reason.
  explicit ReplacementFile(std::filesystem::path target);
  /// Removes the file unless it has been committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// Where the new content is to be written.
  const std::filesystem::path& path() const { return path_; }

  /// Flushes the file to the disk and renames it over `target` (an atomic
  /// replacement). On failure the file is removed, `target` is left as it
  /// was, and std::runtime_error names `target` and the system's reason.
  void commit();

  /// Removes the file; `target` is left as it was.
  void discard() noexcept;

  /// The message of every failure to save `target`:
  /// Cannot save "<target>": <reason>
  static std::string failure_message(const std::filesystem::path& target,
                                     std::string_view reason);

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  bool pending_ = false;  ///< the file exists and is ours to remove
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_REPLACEMENT_FILE_H_
