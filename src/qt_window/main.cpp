#include <iostream>

#include "qt_window/harvolin_application.h"
#include "qt_window/main_window.h"
#include "saving/process_signals_posix.h"
#include "saving/standard_descriptors.h"
#include "simulation/random_engine.h"

int main(int argc, char** argv) {
  // Before the toolkit opens its connection to the display.
  harvolin::keep_standard_descriptors_taken();
  harvolin::set_up_process_signals();
  // Each line of a run reaches a terminal or a pipe as soon as it is written.
  std::cout << std::unitbuf;
  harvolin::HarvolinApplication app(argc, argv);
  harvolin::MainWindow root(std::cout, std::cerr, harvolin::program_random_engine());
  root.show();
  return app.exec();
}
