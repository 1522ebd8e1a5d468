#ifndef HARVOLIN_TESTS_QT_WINDOW_TEST_SUITES_H_
#define HARVOLIN_TESTS_QT_WINDOW_TEST_SUITES_H_

// Each runs one Qt Test class with the program's arguments and returns its
// number of failures; test_main.cc runs them all under one application.
int run_busy_cursor_tests(int argc, char** argv);
int run_harvolin_application_tests(int argc, char** argv);
int run_main_window_tests(int argc, char** argv);
int run_main_window_runs_tests(int argc, char** argv);
int run_press_button_tests(int argc, char** argv);
int run_save_faults_tests(int argc, char** argv);
int run_type_ahead_tests(int argc, char** argv);
int run_widget_sizing_tests(int argc, char** argv);

#endif  // HARVOLIN_TESTS_QT_WINDOW_TEST_SUITES_H_
