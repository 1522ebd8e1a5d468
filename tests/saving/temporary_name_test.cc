/*
 * Draws hidden names with temporary_name_for() and feeds them back to is_temporary_name_for(), in
 * char and in wchar_t. A name has to fit the length limit, be known as its own target's and be
 * refused for another target. The names come from engines seeded with kSeed, so a failure can be
 * repeated. A typed test walks the target lengths; two plain tests cover successive draws and a
 * caller's own comparison.
 */
#include "saving/temporary_name.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

// The hidden names of the save, in the system's characters, and how a save
// knows the ones it may clean up.
namespace harvolin::test {
namespace {

/// The seed of every name drawn here.
constexpr std::uint64_t kSeed = 20240611;

/// Whether `a` and `b` are equal but for the case of ASCII letters, as
/// Windows' file systems compare names.
bool same_without_case(std::wstring_view a, std::wstring_view b) {
  const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
  // Must precede the loop, which indexes b by the length of a.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <class Char>
class TemporaryName : public ::testing::Test {};

using Characters = ::testing::Types<char, wchar_t>;
TYPED_TEST_SUITE(TemporaryName, Characters);

TYPED_TEST(TemporaryName, IsKnownAsItsTargetsAloneAtEveryLengthOfTheTargetsName) {
  using String = std::basic_string<TypeParam>;
  using View = std::basic_string_view<TypeParam>;
  std::mt19937_64 random(kSeed);
  // At the upper end the target, a leading dot and the 13-unit suffix no longer fit together, so
  // the name cannot hold the whole target and must still identify it.
  for (std::size_t length = 1; length <= kLongestFileName; ++length) {
    SCOPED_TRACE("a target name of " + std::to_string(length) + " units");
    String target(length, TypeParam('n'));
    target.front() = TypeParam('x');
    // Differs from the target in the first unit alone; at length 1 that is "x" against "y".
    String other = target;
    other.front() = TypeParam('y');
    const String name = temporary_name_for(View(target), random);
    const String suffix = {'.', 'h', 'a', 'r', 'v', 'o', 'l', 'i', 'n', '-', 't', 'm', 'p'};
    EXPECT_LE(name.size(), kLongestFileName);
    EXPECT_TRUE(name.starts_with(String{'.', 'x'}));
    EXPECT_TRUE(name.ends_with(suffix));
    EXPECT_TRUE(is_temporary_name_for(View(name), View(target)));
    EXPECT_FALSE(is_temporary_name_for(View(name), View(other)));
    // Near misses: one unit lost in front or one added behind must already spoil the match.
    EXPECT_FALSE(is_temporary_name_for(View(name).substr(1), View(target)));
    EXPECT_FALSE(is_temporary_name_for(View(name + TypeParam('x')), View(target)));
  }
}

TEST(TemporaryName, NamesDrawnOneAfterTheOtherDiffer) {
  std::mt19937_64 random(kSeed);
  // Both draws share one engine, so the second starts from the state the first left behind.
  const std::string first = temporary_name_for(std::string_view("output.xlsx"), random);
  const std::string second = temporary_name_for(std::string_view("output.xlsx"), random);
  EXPECT_NE(first, second);
}

TEST(TemporaryName, IsComparedAsTheCallerComparesNames) {
  std::mt19937_64 random(kSeed);
  const std::wstring name = temporary_name_for(std::wstring_view(L"Output.xlsx"), random);
  std::wstring shouted = name;
  for (wchar_t& c : shouted) {
    if (c >= L'a' && c <= L'z') c = c - L'a' + L'A';
  }
  // Without a comparison argument, a difference in case alone is enough to refuse the name.
  EXPECT_FALSE(is_temporary_name_for(std::wstring_view(shouted), L"Output.xlsx"));
  EXPECT_TRUE(is_temporary_name_for(std::wstring_view(shouted), L"output.XLSX", same_without_case))
      << "the target's name and the suffix are compared without case";
}

}  // namespace
}  // namespace harvolin::test
