#ifndef HARVOLIN_WINDOW_FRONT_END_H_
#define HARVOLIN_WINDOW_FRONT_END_H_

#include <string_view>

#include "run/calculation_run.h"

namespace harvolin {

/// The window as one toolkit shows it: all a toolkit's adapter implements.
/// As the run's host it gives the two entries' texts (EditBox1, EditBox2)
/// and shows the modal completion dialog; on top of that it shows the busy
/// cue while a run holds the event loop.
///
/// The window model (CalculationPress) calls busy_cue_on() and
/// busy_cue_off() in pairs, never twice in a row, and ends the cue before
/// the completion dialog shows, calling drop_type_ahead() right before
/// busy_cue_off(). After a failed run, with the cue off, it tells where the
/// failure belongs (select_entry(), show_failure()).
class FrontEnd : public RunHost {
 public:
  /// Shows that the program is busy (the wait cursor over its windows). The
  /// cue must be on screen when this returns: the run that follows holds the
  /// event loop. It must not deliver user input meanwhile.
  virtual void busy_cue_on() = 0;
  /// Takes the busy cue away again, leaving what showed before it.
  virtual void busy_cue_off() = 0;
  /// Drops the keyboard and mouse input, and the requests to close a window,
  /// that the user made while the busy cue showed and that still wait in the
  /// toolkit's queues: the program's windows did not react then, so none of
  /// it is meant for what shows next (the completion dialog waits for a
  /// press made after it appeared). Input the window system has not handed
  /// to the program yet is fetched first. Everything else that waits (paints,
  /// timers) is handled as usual.
  virtual void drop_type_ahead() = 0;

  /// Puts the keyboard focus in the entry `entry_name` with its whole text
  /// selected, the text itself unchanged.
  virtual void select_entry(std::string_view entry_name) = 0;
  /// Shows `reason` (one line) beside the widget `widget_name`, the
  /// toolkit's usual non-modal way (a balloon or tool tip): it takes no
  /// focus and needs no answer, and it goes at the user's next key press or
  /// click in the program's windows, or at hide_failure(). Replaces a notice
  /// that shows already.
  virtual void show_failure(std::string_view widget_name, std::string_view reason) = 0;
  /// Takes the notice of show_failure() away; nothing when none shows.
  virtual void hide_failure() = 0;
};

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_FRONT_END_H_
