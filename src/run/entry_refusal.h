#ifndef HARVOLIN_RUN_ENTRY_REFUSAL_H_
#define HARVOLIN_RUN_ENTRY_REFUSAL_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace harvolin {

/// The entries a run reads its two numbers from.
enum class RunEntry { kCycles, kTickets };

/// A run's refusal of an entry's text, before anything is drawn: which
/// entry, why, the text as typed and, for a number, the range the run
/// accepts there. what() says it all in English, for the report.
class EntryRefusal : public std::invalid_argument {
 public:
  /// Why the text was refused.
  enum class Problem {
    kNotWholeNumber,  ///< the text is no whole number at all
    kOutOfRange,      ///< a whole number outside [lowest, highest]
    kNegative,        ///< a negative ticket count where a cycle is to be drawn
  };

  EntryRefusal(RunEntry entry, Problem problem, std::string text, std::int64_t lowest,
               std::int64_t highest, const std::string& message)
      : std::invalid_argument(message),
        entry_(entry),
        problem_(problem),
        text_(std::move(text)),
        lowest_(lowest),
        highest_(highest) {}

  RunEntry entry() const { return entry_; }
  Problem problem() const { return problem_; }
  /// The entry's text as the user typed it (UTF-8, or not).
  const std::string& text() const { return text_; }
  /// The smallest and the largest number the entry takes in this run.
  std::int64_t lowest() const { return lowest_; }
  std::int64_t highest() const { return highest_; }

 private:
  RunEntry entry_;
  Problem problem_;
  std::string text_;
  std::int64_t lowest_;
  std::int64_t highest_;
};

}  // namespace harvolin

#endif  // HARVOLIN_RUN_ENTRY_REFUSAL_H_
