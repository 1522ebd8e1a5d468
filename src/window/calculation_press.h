#ifndef HARVOLIN_WINDOW_CALCULATION_PRESS_H_
#define HARVOLIN_WINDOW_CALCULATION_PRESS_H_

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

#include "run/calculation_run.h"
#include "simulation/random_engine.h"
#include "window/failure_notice.h"
#include "window/front_end.h"

namespace harvolin {

/// What a press of the window's button does, whatever the toolkit: the
/// handler calculation_start, which is one calculation run with the front
/// end as its host, under the busy cue. A toolkit's adapter calls press()
/// where its button is pressed (the left mouse button going down).
class CalculationPress {
 public:
  /// The handler's name in the report of a failure.
  static constexpr std::string_view kHandlerName = "button handler calculation_start";
  /// The generator the runs draw from, as a toolkit's adapter names it: the
  /// adapter's main() makes the program's one and hands it to the window.
  using Engine = RandomEngine;

  /// Presses run with `front_end` as their host, write their lines to `out`
  /// and their workbook to `output_path`, draw from `engine`, and report
  /// failures on `err`. All are kept by reference.
  CalculationPress(FrontEnd& front_end, std::ostream& out, std::ostream& err,
                   Engine& engine,
                   std::filesystem::path output_path = std::filesystem::path(kOutputFileName));
  CalculationPress(const CalculationPress&) = delete;
  CalculationPress& operator=(const CalculationPress&) = delete;

  /// One press of the button. Ignored while a run is under way (a press the
  /// run's own event handling delivers). Otherwise runs calculation_start():
  /// the busy cue shows from now until the completion dialog appears or the
  /// run fails, and what the user typed or clicked meanwhile is dropped when
  /// it goes (FrontEnd::drop_type_ahead()). A failure is written to the
  /// error stream as one line naming the handler ("Exception in button handler calculation_start:
  /// ..."), and shown in the window beside the entry whose text was refused
  /// (selected, for typing it anew) or else beside the button; it never
  /// leaves this function, and the next press, which takes that notice
  /// away, runs anew.
  void press();

  /// Whether a press's run is under way.
  bool running() const { return running_; }

 private:
  /// The handler itself: one run under the busy cue. Throws what the run
  /// throws, after setting `notice` to what the window shows of it.
  void calculation_start(std::optional<FailureNotice>& notice);
  /// Shows `notice` through the front end: the refused entry selected, the
  /// reason beside its widget.
  void show(const FailureNotice& notice);

  FrontEnd& front_end_;
  std::ostream& out_;
  std::ostream& err_;
  Engine& engine_;
  std::filesystem::path output_path_;
  bool running_ = false;
  bool failure_shown_ = false;  ///< whether a failure's notice may still show
};

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_CALCULATION_PRESS_H_
