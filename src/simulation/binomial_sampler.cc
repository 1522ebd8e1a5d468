#include "simulation/binomial_sampler.h"

namespace harvolin {

std::int64_t BinomialSampler::draw(std::int64_t n, double p, RandomEngine& engine) {
  if (!binomial_ || binomial_->t() != n || binomial_->p() != p) binomial_.emplace(n, p);
  return (*binomial_)(engine);
}

}  // namespace harvolin
