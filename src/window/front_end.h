#ifndef HARVOLIN_WINDOW_FRONT_END_H_
#define HARVOLIN_WINDOW_FRONT_END_H_

#include "run/calculation_run.h"

namespace harvolin {

/// The window as one toolkit shows it: all a toolkit's adapter implements.
/// As the run's host it gives the two entries' texts (EditBox1, EditBox2)
/// and shows the modal completion dialog; on top of that it shows the busy
/// cue while a run holds the event loop.
///
/// The window model (CalculationPress) calls busy_cue_on() and
/// busy_cue_off() in pairs, never twice in a row, and ends the cue before
/// the completion dialog shows.
class FrontEnd : public RunHost {
 public:
  /// Shows that the program is busy (the wait cursor over its windows). The
  /// cue must be on screen when this returns: the run that follows holds the
  /// event loop. It must not deliver user input meanwhile.
  virtual void busy_cue_on() = 0;
  /// Takes the busy cue away again, leaving what showed before it.
  virtual void busy_cue_off() = 0;
};

}  // namespace harvolin

#endif  // HARVOLIN_WINDOW_FRONT_END_H_
