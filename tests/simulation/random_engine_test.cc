#include "simulation/random_engine.h"

#include <gtest/gtest.h>

namespace harvolin {
namespace {

TEST(ProgramRandomEngine, IsOneEngineForTheWholeProgram) {
  RandomEngine& first = program_random_engine();
  RandomEngine& second = program_random_engine();
  EXPECT_EQ(&first, &second);
}

TEST(ProgramRandomEngine, KeepsRunningInsteadOfBeingReseeded) {
  RandomEngine& engine = program_random_engine();
  RandomEngine expected = engine;
  expected.discard(5);
  engine.discard(5);
  // Asking for it again continues the same stream.
  EXPECT_EQ(program_random_engine(), expected);
}

TEST(ProgramRandomEngine, IsNotInTheDefaultSeededState) {
  // Neither default-seeded nor seeded with 0, however far it has run since.
  const RandomEngine copy = program_random_engine();
  for (RandomEngine::result_type seed : {RandomEngine::default_seed,
                                         RandomEngine::result_type{0}}) {
    RandomEngine fixed(seed);
    for (int step = 0; step < 10000; ++step) {
      ASSERT_NE(copy, fixed) << "seed " << seed << ", step " << step;
      fixed.discard(1);
    }
  }
}

}  // namespace
}  // namespace harvolin
