/*
 * Checks that demangled_type_name() turns a type_info into the name a programmer reads, namespaces
 * included, for library, local and built-in types.
 */
#include "window/demangled_type_name.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace harvolin {
namespace {

struct LocalFailure {};

TEST(DemangledTypeNameTest, SpellsTypesAsTheSourceDoes) {
  const struct {
    // A reference, since type_info cannot be copied; typeid's object lasts until the program ends.
    const std::type_info& type;
    const char* expected;
  } cases[] = {
      {typeid(std::invalid_argument), "std::invalid_argument"},
      {typeid(std::bad_alloc), "std::bad_alloc"},
      {typeid(LocalFailure), "harvolin::(anonymous namespace)::LocalFailure"},
      {typeid(int), "int"},
  };
  for (const auto& c : cases) EXPECT_EQ(demangled_type_name(c.type), c.expected);
}

}  // namespace
}  // namespace harvolin
