#ifndef HARVOLIN_TESTS_SIMULATION_CHI_SQUARE_H_
#define HARVOLIN_TESTS_SIMULATION_CHI_SQUARE_H_

// Pearson's chi-square tests for the sampling tests.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>

namespace harvolin::testing {

/// Observed counts beside the counts expected under the hypothesis.
struct Bins {
  std::vector<double> observed;
  std::vector<double> expected;
};

/// Merges neighbouring bins until each expects at least `min_expected`
/// (a leftover small tail joins the last merged bin).
inline Bins merge_small_bins(const Bins& bins, double min_expected = 5.0) {
  Bins merged;
  double observed = 0;
  double expected = 0;
  for (std::size_t i = 0; i < bins.expected.size(); ++i) {
    observed += bins.observed[i];
    expected += bins.expected[i];
    if (expected >= min_expected) {
      merged.observed.push_back(observed);
      merged.expected.push_back(expected);
      observed = expected = 0;
    }
  }
  if (expected > 0 || observed > 0) {
    if (merged.expected.empty()) {
      merged.observed.push_back(observed);
      merged.expected.push_back(expected);
    } else {
      merged.observed.back() += observed;
      merged.expected.back() += expected;
    }
  }
  return merged;
}

/// Sum over the bins of (observed - expected)^2 / expected.
inline double chi_square_statistic(const Bins& bins) {
  double statistic = 0;
  for (std::size_t i = 0; i < bins.expected.size(); ++i) {
    const double difference = bins.observed[i] - bins.expected[i];
    statistic += difference * difference / bins.expected[i];
  }
  return statistic;
}

/// The chi-square homogeneity statistic of two samples of counts over the
/// same bins (a 2 x bins contingency table), with its degrees of freedom.
struct Homogeneity {
  double statistic = 0;
  double degrees_of_freedom = 0;
};
inline Homogeneity chi_square_homogeneity(const std::vector<double>& first,
                                          const std::vector<double>& second) {
  double total_first = 0;
  double total_second = 0;
  for (double count : first) total_first += count;
  for (double count : second) total_second += count;
  const double total = total_first + total_second;
  Homogeneity result;
  int used_bins = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const double bin_total = first[i] + second[i];
    if (bin_total == 0) continue;
    ++used_bins;
    const double expected_first = bin_total * total_first / total;
    const double expected_second = bin_total * total_second / total;
    result.statistic +=
        (first[i] - expected_first) * (first[i] - expected_first) / expected_first +
        (second[i] - expected_second) * (second[i] - expected_second) /
            expected_second;
  }
  result.degrees_of_freedom = used_bins - 1;
  return result;
}

/// The value a chi-square statistic with `degrees_of_freedom` exceeds with
/// probability `tail` when the hypothesis holds.
inline double chi_square_critical(double degrees_of_freedom, double tail = 1e-6) {
  if (degrees_of_freedom < 1) {
    throw std::invalid_argument("A chi-square test needs at least two bins.");
  }
  boost::math::chi_squared distribution(degrees_of_freedom);
  return boost::math::quantile(boost::math::complement(distribution, tail));
}

}  // namespace harvolin::testing

#endif  // HARVOLIN_TESTS_SIMULATION_CHI_SQUARE_H_
