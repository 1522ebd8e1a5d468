#ifndef HARVOLIN_RUN_OUT_OF_MEMORY_H_
#define HARVOLIN_RUN_OUT_OF_MEMORY_H_

#include <stdexcept>
#include <string>

namespace harvolin {

/// A run that memory ran out for: what it was doing then, and what became of
/// the file it was to write. what() says so in English, for the report.
class OutOfMemory : public std::runtime_error {
 public:
  /// What the run was doing when memory ran out.
  enum class Stage {
    kDraw,   ///< drawing the cycles' tickets
    kSheet,  ///< writing the sheet
    kSave,   ///< completing and saving the file
  };

  /// `target` is the file the run was to write (UTF-8, from the root);
  /// `earlier_incomplete` whether the run was overwriting it in place.
  OutOfMemory(Stage stage, std::string target, bool earlier_incomplete);

  Stage stage() const { return stage_; }
  const std::string& target() const { return target_; }
  bool earlier_incomplete() const { return earlier_incomplete_; }

 private:
  Stage stage_;
  std::string target_;
  bool earlier_incomplete_;
};

}  // namespace harvolin

#endif  // HARVOLIN_RUN_OUT_OF_MEMORY_H_
