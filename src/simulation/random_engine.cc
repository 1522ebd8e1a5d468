#include "simulation/random_engine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

namespace harvolin {

RandomEngine& program_random_engine() {
  // Seeded once, on first use, with as many words of system entropy as the
  // engine has state (312 64-bit words = 624 32-bit words).
  static RandomEngine engine = [] {
    std::random_device entropy;
    std::array<std::uint32_t, RandomEngine::state_size * 2> words{};
    std::generate(words.begin(), words.end(), std::ref(entropy));
    std::seed_seq seed(words.begin(), words.end());
    return RandomEngine(seed);
  }();
  return engine;
}

}  // namespace harvolin
