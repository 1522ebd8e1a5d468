#ifndef HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_
#define HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <boost/random/binomial_distribution.hpp>

#include "simulation/random_engine.h"

namespace harvolin {

/// Draws from the binomial distribution Bin(n, p) with Boost.Random's
/// sampler, keeping the set-ups of the last few n (one per n modulo
/// kKeptSetUps) for as long as their p stays the same. The set-up (a power
/// for the inversion, square roots and more for BTRD) costs more than a
/// draw, and a class's n moves among a few nearby values from one cycle to
/// the next; the sampler itself keeps nothing from one draw to the next, so
/// the draws are bit for bit those of a sampler set up afresh each time.
class BinomialSampler {
 public:
  /// How many set-ups are kept.
  static constexpr std::size_t kKeptSetUps = 8;

  /// One draw from Bin(n, p). Requires n >= 0 and 0 <= p <= 1.
  std::int64_t draw(std::int64_t n, double p, RandomEngine& engine);

 private:
  using Binomial = boost::random::binomial_distribution<std::int64_t, double>;
  std::array<std::optional<Binomial>, kKeptSetUps> set_ups_;
};

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_
