#include "window/process_signals.h"

namespace harvolin {

void set_up_process_signals() {}  // Windows ends no program for these faults

}  // namespace harvolin
