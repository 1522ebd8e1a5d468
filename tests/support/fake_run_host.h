#ifndef HARVOLIN_TESTS_SUPPORT_FAKE_RUN_HOST_H_
#define HARVOLIN_TESTS_SUPPORT_FAKE_RUN_HOST_H_

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/calculation_run.h"

namespace harvolin::test {

/// Stands in for the window as a run sees it: fixed entry texts, and a
/// completion dialog that records what it was asked to show and is closed at
/// once with "ok".
class FakeRunHost : public RunHost {
 public:
  /// The entries hold `cycle_text` and `kazu_text`. When `out` is given, the
  /// host notes what it held when the run read the cycles entry.
  FakeRunHost(std::string cycle_text, std::string kazu_text,
              const std::ostringstream* out = nullptr)
      : cycle_text_(std::move(cycle_text)), kazu_text_(std::move(kazu_text)), out_(out) {}

  std::string cycle_text() const override {
    if (out_ != nullptr) printed_before_reading_ = out_->str();
    return cycle_text_;
  }
  std::string kazu_text() const override { return kazu_text_; }
  std::string show_info(std::string_view title, std::string_view message) override {
    dialogs.emplace_back(title, message);
    return "ok";
  }

  /// The title and message of every dialog shown, in order.
  std::vector<std::pair<std::string, std::string>> dialogs;
  /// What `out` held when the run read the cycles entry.
  const std::string& printed_before_reading() const { return printed_before_reading_; }

 private:
  std::string cycle_text_;
  std::string kazu_text_;
  const std::ostringstream* out_;
  mutable std::string printed_before_reading_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_FAKE_RUN_HOST_H_
