#ifndef HARVOLIN_TESTS_SUPPORT_SCENARIO_OUTCOME_H_
#define HARVOLIN_TESTS_SUPPORT_SCENARIO_OUTCOME_H_

#include <exception>
#include <functional>
#include <string>

namespace harvolin::test {

/// What `scenario` returns, or "exception: <what>" when it throws.
inline std::string outcome_of(const std::function<std::string()>& scenario) {
  try {
    return scenario();
  } catch (const std::exception& error) {
    return std::string("exception: ") + error.what();
  }
}

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_SCENARIO_OUTCOME_H_
