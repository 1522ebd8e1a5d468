#ifndef HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_
#define HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_

#include <cstdint>
#include <optional>

#include <boost/random/binomial_distribution.hpp>

#include "simulation/random_engine.h"

namespace harvolin {

/// Draws from the binomial distribution Bin(n, p) with Boost.Random's
/// sampler, set up once for as long as n and p stay the same. The set-up
/// (a power for the inversion, square roots and more for BTRD) costs more
/// than a draw; the sampler itself keeps nothing from one draw to the next,
/// so the draws are bit for bit those of a sampler set up afresh each time.
class BinomialSampler {
 public:
  /// One draw from Bin(n, p). Requires n >= 0 and 0 <= p <= 1.
  std::int64_t draw(std::int64_t n, double p, RandomEngine& engine);

 private:
  std::optional<boost::random::binomial_distribution<std::int64_t, double>> binomial_;
};

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_BINOMIAL_SAMPLER_H_
