#ifndef HARVOLIN_TESTS_SUPPORT_CHILD_OUTCOME_POSIX_H_
#define HARVOLIN_TESTS_SUPPORT_CHILD_OUTCOME_POSIX_H_

#include <functional>
#include <string>

namespace harvolin::test {

/// How outcome_in_child runs its child.
struct ChildOptions {
  bool unprivileged = false;  ///< as a user whom permissions bind (when root)
  unsigned seconds = 20;      ///< the child is ended as hung after this long
  /// Run in the child before the scenario and outside its outcome, e.g. the
  /// process's set-up that the scenario's outcome depends on.
  std::function<void()> set_up = nullptr;
};

/// The outcome of `scenario` (see outcome_of) run in a child process, or a
/// line saying how the child ended instead: "the child hung for N seconds",
/// "ended by signal N" or "the child failed with status N". So a scenario
/// that would block forever or end the process fails its test instead.
std::string outcome_in_child(const std::function<std::string()>& scenario,
                             const ChildOptions& options = {});

}  // namespace harvolin::test

#endif  // HARVOLIN_TESTS_SUPPORT_CHILD_OUTCOME_POSIX_H_
