#include <windows.h>

#include <iostream>

#include "saving/standard_descriptors.h"
#include "simulation/random_engine.h"
#include "win32_window/main_window.h"
#include "win32_window/standard_streams.h"
#include "win32_window/start_folder.h"

int main() {
  harvolin::keep_standard_descriptors_taken();
  // A run holds the window's message loop until it ends: the window stays as
  // it is meanwhile, instead of being replaced by a "Not responding" ghost
  // that a click would offer to end.
  DisableProcessWindowsGhosting();
  harvolin::enter_start_folder(harvolin::program_arguments());
  harvolin::connect_standard_streams();
  harvolin::MainWindow root(std::cout, std::cerr, harvolin::program_random_engine());
  root.show(SW_SHOWDEFAULT);
  return root.run_until_closed();
}
