#include "saving/temporary_name_posix.h"

#include <limits.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// The hidden names of the save on POSIX systems, and how a save knows the
// ones it may clean up.
namespace harvolin::test {
namespace {

TEST(TemporaryName, IsKnownAsItsTargetsAloneAtEveryLengthOfTheTargetsName) {
  for (std::size_t length = 1; length <= NAME_MAX; ++length) {
    SCOPED_TRACE("a target name of " + std::to_string(length) + " bytes");
    std::string target(length, 'n');
    target.front() = 'x';
    std::string other = target;
    other.front() = 'y';
    const std::string name = temporary_name_for(target);
    EXPECT_LE(name.size(), std::size_t{NAME_MAX});
    EXPECT_TRUE(name.starts_with(".x")) << name;
    EXPECT_TRUE(name.ends_with(".harvolin-tmp")) << name;
    EXPECT_TRUE(is_temporary_name_for(name, target)) << name;
    EXPECT_FALSE(is_temporary_name_for(name, other)) << name;
    EXPECT_FALSE(is_temporary_name_for(name.substr(1), target)) << name;
    EXPECT_FALSE(is_temporary_name_for(name + "x", target)) << name;
  }
}

}  // namespace
}  // namespace harvolin::test
