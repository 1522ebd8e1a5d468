#include "window/calculation_press.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "window/handler_report.h"

namespace harvolin {
namespace {

/// The front end's busy cue, on from construction until end() or, at the
/// latest, destruction, also when a failure unwinds past it. Turned off
/// exactly once.
class BusyCue {
 public:
  explicit BusyCue(FrontEnd& front_end) : front_end_(front_end) {
    front_end_.busy_cue_on();
    shown_ = true;
  }
  ~BusyCue() { end(); }
  BusyCue(const BusyCue&) = delete;
  BusyCue& operator=(const BusyCue&) = delete;

  /// Takes the cue away now, after dropping the input made while it showed;
  /// later calls do nothing.
  void end() {
    if (!shown_) return;
    shown_ = false;
    front_end_.drop_type_ahead();
    front_end_.busy_cue_off();
  }

 private:
  FrontEnd& front_end_;
  bool shown_ = false;
};

/// The front end as a run's host, ending the busy cue when the completion
/// dialog is about to show: the run is done with the event loop, and the
/// dialog is for the user to answer.
class CueEndingHost : public RunHost {
 public:
  CueEndingHost(FrontEnd& front_end, BusyCue& cue) : front_end_(front_end), cue_(cue) {}

  std::string cycle_text() const override { return front_end_.cycle_text(); }
  std::string kazu_text() const override { return front_end_.kazu_text(); }
  std::string show_info(std::string_view title, std::string_view message) override {
    cue_.end();
    return front_end_.show_info(title, message);
  }

 private:
  FrontEnd& front_end_;
  BusyCue& cue_;
};

/// Marks a run as under way for as long as it lives.
class UnderWay {
 public:
  explicit UnderWay(bool& running) : running_(running) { running_ = true; }
  ~UnderWay() { running_ = false; }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  bool& running_;
};

}  // namespace

CalculationPress::CalculationPress(FrontEnd& front_end, std::ostream& out, std::ostream& err,
                                   RandomEngine& engine, std::filesystem::path output_path)
    : front_end_(front_end),
      out_(out),
      err_(err),
      engine_(engine),
      output_path_(std::move(output_path)) {}

void CalculationPress::press() {
  if (running_) return;  // the handler never runs inside itself
  const UnderWay under_way(running_);
  if (failure_shown_) {
    front_end_.hide_failure();
    failure_shown_ = false;
  }
  std::optional<FailureNotice> notice;
  run_handler(kHandlerName, [this, &notice] { calculation_start(notice); }, err_);
  if (notice) show(*notice);
}

void CalculationPress::calculation_start(std::optional<FailureNotice>& notice) {
  BusyCue cue(front_end_);
  CueEndingHost host(front_end_, cue);
  try {
    run_calculation(host, out_, engine_, output_path_);
  } catch (...) {
    notice = failure_notice(std::current_exception());
    throw;
  }
}

void CalculationPress::show(const FailureNotice& notice) {
  if (notice.at_entry) front_end_.select_entry(notice.widget_name);
  front_end_.show_failure(notice.widget_name, notice.reason);
  failure_shown_ = true;
}

}  // namespace harvolin
