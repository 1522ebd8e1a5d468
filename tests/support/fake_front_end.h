#ifndef HARVOLIN_TESTS_SUPPORT_FAKE_FRONT_END_H_
#define HARVOLIN_TESTS_SUPPORT_FAKE_FRONT_END_H_

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window/front_end.h"

namespace harvolin::test {

/// A front end without a toolkit, for testing the window model and, through
/// the same journal, any toolkit's adapter against it. The entries hold
/// texts the test sets; the completion dialog answers at once. Every call
/// the model makes is noted in `journal()`, in order:
///   "busy cue on", "drop type-ahead", "busy cue off", "read cycles",
///   "read kazu",
///   "dialog <title>: <message>", "select <entry>",
///   "failure at <widget>: <reason>", "hide failure".
class FakeFrontEnd : public FrontEnd {
 public:
  /// Entries holding `cycles` and `kazu` (the window's initial texts unless
  /// given).
  explicit FakeFrontEnd(std::string cycles = "300", std::string kazu = "100")
      : cycles_(std::move(cycles)), kazu_(std::move(kazu)) {}

  std::string cycle_text() const override {
    note("read cycles");
    if (while_reading_) while_reading_();
    return cycles_;
  }
  std::string kazu_text() const override {
    note("read kazu");
    return kazu_;
  }
  std::string show_info(std::string_view title, std::string_view message) override {
    note("dialog " + std::string(title) + ": " + std::string(message));
    if (dialog_failure_) throw std::runtime_error(*dialog_failure_);
    return "ok";
  }
  void busy_cue_on() override {
    note("busy cue on");
    busy_cue_shown_ = true;
  }
  void busy_cue_off() override {
    note("busy cue off");
    busy_cue_shown_ = false;
  }
  void drop_type_ahead() override { note("drop type-ahead"); }

  void select_entry(std::string_view entry_name) override {
    note("select " + std::string(entry_name));
  }
  void show_failure(std::string_view widget_name, std::string_view reason) override {
    note("failure at " + std::string(widget_name) + ": " + std::string(reason));
    failure_shown_ = true;
  }
  void hide_failure() override {
    note("hide failure");
    failure_shown_ = false;
  }

  /// The entries' texts from now on.
  void set_entries(std::string cycles, std::string kazu) {
    cycles_ = std::move(cycles);
    kazu_ = std::move(kazu);
  }
  /// Calls `action` each time the run reads the cycles entry, which is while
  /// the run is under way (as a toolkit's loop might deliver a press then).
  void while_reading_cycles(std::function<void()> action) { while_reading_ = std::move(action); }
  /// Makes the completion dialog fail from now on with a std::runtime_error
  /// of `message`, as a window system that cannot show it would; with none,
  /// it shows again.
  void set_dialog_failure(std::optional<std::string> message) {
    dialog_failure_ = std::move(message);
  }

  /// Every call so far, in order.
  const std::vector<std::string>& journal() const { return journal_; }
  /// Forgets the calls so far.
  void clear_journal() { journal_.clear(); }
  /// Whether the busy cue shows now.
  bool busy_cue_shown() const { return busy_cue_shown_; }
  /// Whether a failure's notice shows now.
  bool failure_shown() const { return failure_shown_; }

 private:
  void note(std::string call) const { journal_.push_back(std::move(call)); }

  std::string cycles_;
  std::string kazu_;
  std::function<void()> while_reading_;
  std::optional<std::string> dialog_failure_;
  bool busy_cue_shown_ = false;
  bool failure_shown_ = false;
  mutable std::vector<std::string> journal_;
};

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_FAKE_FRONT_END_H_
