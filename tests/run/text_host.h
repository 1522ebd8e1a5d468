#ifndef HARVOLIN_TESTS_RUN_TEXT_HOST_H_
#define HARVOLIN_TESTS_RUN_TEXT_HOST_H_

#include <string>
#include <string_view>
#include <utility>

#include "run/calculation_run.h"

namespace harvolin::test {

/// Stands in for the window: fixed entry texts, and a completion dialog that
/// is closed at once with "ok".
class TextHost : public RunHost {
 public:
  TextHost(std::string cycles, std::string kazu)
      : cycles_(std::move(cycles)), kazu_(std::move(kazu)) {}
  std::string cycle_text() const override { return cycles_; }
  std::string kazu_text() const override { return kazu_; }
  std::string show_info(std::string_view, std::string_view) override { return "ok"; }

 private:
  std::string cycles_, kazu_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_RUN_TEXT_HOST_H_
