/*
 * Draws binomial numbers, reusing a set-up while its n and p match.
 */
#include "simulation/binomial_sampler.h"

namespace harvolin {

std::int64_t BinomialSampler::draw(std::int64_t n, double p, RandomEngine& engine) {
  std::optional<Binomial>& binomial = set_ups_[static_cast<std::size_t>(n) % kKeptSetUps];
  // n = 3 and n = 11 share slot 3, so each evicts the other.
  if (!binomial || binomial->t() != n || binomial->p() != p) binomial.emplace(n, p);
  return (*binomial)(engine);
}

}  // namespace harvolin
