#include "qt_window/harvolin_application.h"
#include "test_suites.h"

int main(int argc, char** argv) {
  // The program's own application class, so that its notify() is the one the
  // tests go through.
  harvolin::HarvolinApplication app(argc, argv);
  int failures = 0;
  failures += run_busy_cursor_tests(argc, argv);
  failures += run_harvolin_application_tests(argc, argv);
  failures += run_main_window_tests(argc, argv);
  failures += run_main_window_runs_tests(argc, argv);
  failures += run_press_button_tests(argc, argv);
  failures += run_save_faults_tests(argc, argv);
  failures += run_type_ahead_tests(argc, argv);
  failures += run_widget_sizing_tests(argc, argv);
  return failures == 0 ? 0 : 1;
}
