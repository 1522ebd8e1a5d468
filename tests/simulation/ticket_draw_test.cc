#include "simulation/ticket_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/normal.hpp>

#include "chi_square.h"
#include "literal_draw.h"

namespace harvolin::ticket_draw {
namespace {

using testing::Bins;
using testing::chi_square_critical;
using testing::chi_square_homogeneity;
using testing::chi_square_statistic;
using testing::merge_small_bins;

// Every statistical test below runs on a fixed seed and compares against the
// chi-square quantile that a correct sampler exceeds with probability 1e-6.

TEST(TicketClasses, SplitTheWholeDrawRangeRarestFirst) {
  const auto classes = ticket_classes();
  ASSERT_GE(classes.size(), 2u);
  std::int64_t total = 0;
  std::set<PrizeSet> seen;
  for (std::size_t k = 0; k < classes.size(); ++k) {
    EXPECT_GT(classes[k].size, 0);
    EXPECT_TRUE(seen.insert(classes[k].prizes).second) << "class twice: " << k;
    if (k > 0) {
      EXPECT_LE(classes[k - 1].size, classes[k].size);
    }
    total += classes[k].size;
  }
  EXPECT_EQ(total, kTicketCount);
  EXPECT_EQ(classes.back().prizes, 0);
}

/// The class table the plain way: every ticket of the draw range classified
/// one by one, the sets in order of their value, then stably sorted by size.
std::vector<TicketClass> classes_ticket_by_ticket() {
  std::vector<std::int64_t> tickets_per_set(std::size_t{1} << kPrizeCategoryCount);
  for (Ticket ticket = kFirstTicket; ticket < kTicketEnd; ++ticket) {
    ++tickets_per_set[classify(ticket)];
  }
  std::vector<TicketClass> classes;
  for (std::size_t set = 0; set < tickets_per_set.size(); ++set) {
    if (tickets_per_set[set] > 0) {
      classes.push_back({static_cast<PrizeSet>(set), tickets_per_set[set]});
    }
  }
  std::stable_sort(classes.begin(), classes.end(),
                   [](const TicketClass& a, const TicketClass& b) { return a.size < b.size; });
  return classes;
}

TEST(TicketClasses, AreTheTableOfEveryTicketClassifiedOneByOne) {
  const std::vector<TicketClass> expected = classes_ticket_by_ticket();
  const TicketClassTable built = build_ticket_classes();
  const auto cached = ticket_classes();
  ASSERT_EQ(built.class_count, expected.size());
  ASSERT_EQ(cached.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(built.classes[k].prizes, expected[k].prizes);
    EXPECT_EQ(built.classes[k].size, expected[k].size);
    EXPECT_EQ(cached[k].prizes, expected[k].prizes);
    EXPECT_EQ(cached[k].size, expected[k].size);
  }
}

TEST(TicketClasses, HaveTheSizesThePrizeRulesGive) {
  // Worked out by hand from the rules: each set of prizes that some ticket
  // wins, and how many tickets win exactly that set.
  using enum PrizeCategory;
  struct Expected {
    PrizeSet prizes;
    std::int64_t size;
  };
  const Expected expected[] = {
      {prize_bit(kFirst), 1},
      {prize_bit(kAdjacentNumber), 2},
      {prize_bit(kDifferentGroup), 99},
      {prize_bit(kSecond), 2},
      {static_cast<PrizeSet>(prize_bit(kThird) | prize_bit(kFifth)), 10},
      {static_cast<PrizeSet>(prize_bit(kFourth) | prize_bit(kSixth)), 100},
      {prize_bit(kFourth), 200},
      {prize_bit(kSummerFestival), 2000},
      {prize_bit(kFifth), 99990},
      {prize_bit(kSixth), 999900},
      {0, 8897696},
  };
  const auto classes = ticket_classes();
  ASSERT_EQ(classes.size(), std::size(expected));
  std::int64_t total = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.prizes);
    const auto found = std::find_if(classes.begin(), classes.end(),
                                    [&](const TicketClass& c) { return c.prizes == e.prizes; });
    ASSERT_NE(found, classes.end());
    EXPECT_EQ(found->size, e.size);
    total += found->size;
  }
  EXPECT_EQ(total, 10000000);
}

TEST(TicketClasses, HoldAsManyWinnersOfEachCategoryAsTheRulesAllow) {
  // From the rules: one first-prize ticket, two adjacent numbers, the first
  // prize's number in the 99 other groups, two second-prize tickets, ten
  // groups ending in 0, three numbers in 100 groups, and one ticket in 100,
  // in 10 and in 5000 (two endings of four digits).
  const std::int64_t expected[kPrizeCategoryCount] = {
      1, 2, 99, 2, 10, 300, kTicketCount / 100, kTicketCount / 10, 2000};
  std::int64_t winners[kPrizeCategoryCount] = {};
  for (const TicketClass& ticket_class : ticket_classes()) {
    for (std::size_t c = 0; c < kPrizeCategoryCount; ++c) {
      if (ticket_class.prizes & prize_bit(static_cast<PrizeCategory>(c))) {
        winners[c] += ticket_class.size;
      }
    }
  }
  for (std::size_t c = 0; c < kPrizeCategoryCount; ++c) {
    EXPECT_EQ(winners[c], expected[c]) << prize_table()[c].counter;
  }
}

/// Bins of a sample of binomial draws against the exact Bin(n, p) pmf.
Bins binomial_bins(const std::vector<double>& histogram, std::int64_t n, double p,
                   double draws) {
  const boost::math::binomial_distribution<double> exact(static_cast<double>(n), p);
  Bins bins;
  bins.observed = histogram;
  for (std::size_t k = 0; k < histogram.size(); ++k) {
    bins.expected.push_back(draws * boost::math::pdf(exact, static_cast<double>(k)));
  }
  // The tail beyond the histogram, observed empty.
  bins.observed.push_back(0);
  bins.expected.push_back(
      draws * boost::math::cdf(boost::math::complement(
                  exact, static_cast<double>(histogram.size() - 1))));
  return merge_small_bins(bins);
}

TEST(DrawBinomial, MatchesTheExactDistribution) {
  struct Case {
    std::int64_t n;
    double p;
    int draws;
  };
  // n*p near 11 takes the rejection sampler (where libstdc++'s own binomial
  // is off); small n*p the inversion; p above one half the mirrored form.
  const Case cases[] = {
      {100, 0.1102, 10000000}, {1000, 0.002, 2000000}, {60, 0.85, 2000000}};
  RandomEngine engine(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<double> histogram(static_cast<std::size_t>(c.n) + 1);
    for (int i = 0; i < c.draws; ++i) {
      const std::int64_t k = draw_binomial(c.n, c.p, engine);
      ASSERT_GE(k, 0);
      ASSERT_LE(k, c.n);
      histogram[static_cast<std::size_t>(k)] += 1;
    }
    const Bins bins = binomial_bins(histogram, c.n, c.p, c.draws);
    EXPECT_LT(chi_square_statistic(bins), chi_square_critical(bins.expected.size() - 1.0));
  }
}

/// Class counts summed over many cycles.
std::vector<double> pooled(const std::vector<ClassCounts>& cycles, std::size_t classes) {
  std::vector<double> total(classes);
  for (const ClassCounts& counts : cycles) {
    for (std::size_t k = 0; k < classes; ++k) total[k] += static_cast<double>(counts[k]);
  }
  return total;
}

/// Chi-square of pooled class counts against the true class probabilities.
double chi_square_against_classes(const std::vector<double>& observed) {
  const auto classes = ticket_classes();
  double tickets = 0;
  for (double count : observed) tickets += count;
  Bins bins;
  bins.observed = observed;
  for (const TicketClass& ticket_class : classes) {
    bins.expected.push_back(tickets * static_cast<double>(ticket_class.size) /
                            static_cast<double>(kTicketCount));
  }
  return chi_square_statistic(bins);
}

std::vector<ClassCounts> literal_cycles(int cycles, std::int64_t kazu, std::uint64_t seed) {
  RandomEngine engine(seed);
  std::vector<ClassCounts> result;
  for (int i = 0; i < cycles; ++i) result.push_back(test::count_classes_literal(kazu, engine));
  return result;
}

std::vector<ClassCounts> aggregated_cycles(int cycles, std::int64_t kazu, std::uint64_t seed,
                                           std::span<const TicketClass> classes) {
  RandomEngine engine(seed);
  std::vector<ClassCounts> result;
  for (int i = 0; i < cycles; ++i) {
    result.push_back(count_classes(kazu, engine, classes));
  }
  return result;
}

// Power: a class of probability p whose probability is off by a relative
// error e moves the statistic by about N p e^2 (noncentrality) over N
// tickets. The 1e-6 quantile at 10 degrees of freedom is about 50, so the
// pooled tests below catch a 1% error in the fifth-prize class
// (N p e^2 = 2e8 * 0.01 * 1e-4 = 200 for the literal sample, 1000 for the
// aggregated one), as the perturbed tables further down demonstrate.

TEST(CountClasses, LiteralDrawsMatchTheClassProbabilities) {
  const auto cycles = literal_cycles(2000, 100000, 21);  // 2e8 tickets
  const double degrees = ticket_classes().size() - 1.0;
  EXPECT_LT(chi_square_against_classes(pooled(cycles, ticket_classes().size())),
            chi_square_critical(degrees));
}

TEST(CountClasses, AggregatedDrawsMatchTheClassProbabilities) {
  const auto cycles = aggregated_cycles(20000, 50000, 22, ticket_classes());  // 1e9
  const double degrees = ticket_classes().size() - 1.0;
  EXPECT_LT(chi_square_against_classes(pooled(cycles, ticket_classes().size())),
            chi_square_critical(degrees));
}

TEST(CountClasses, AggregatedDrawsWithOneWrongClassProbabilityAreCaught) {
  const auto classes = ticket_classes();
  const double degrees = classes.size() - 1.0;
  // Moves a share of the no-prize class to one other class.
  struct Perturbation {
    PrizeSet prizes;
    std::int64_t extra_tickets;  // on top of the class's true size
  };
  const Perturbation perturbations[] = {
      {prize_bit(PrizeCategory::kFifth), 1000},             // +1.0 %
      {prize_bit(PrizeCategory::kSixth), 2000},             // +0.2 %
      {prize_bit(PrizeCategory::kSummerFestival), -100},    // -5.0 %
  };
  for (const Perturbation& perturbation : perturbations) {
    SCOPED_TRACE(perturbation.prizes);
    std::vector<TicketClass> wrong(classes.begin(), classes.end());
    bool found = false;
    for (TicketClass& ticket_class : wrong) {
      if (ticket_class.prizes == perturbation.prizes) {
        ticket_class.size += perturbation.extra_tickets;
        found = true;
      }
    }
    ASSERT_TRUE(found);
    wrong.back().size -= perturbation.extra_tickets;

    const auto cycles = aggregated_cycles(20000, 50000, 22, wrong);
    EXPECT_GT(chi_square_against_classes(pooled(cycles, classes.size())),
              chi_square_critical(degrees));
  }
}

TEST(CountClasses, LiteralAndAggregatedDrawsAgreeWithEachOther) {
  const std::size_t class_count = ticket_classes().size();
  const auto literal = pooled(literal_cycles(2000, 100000, 23), class_count);
  const auto aggregated =
      pooled(aggregated_cycles(20000, 50000, 24, ticket_classes()), class_count);
  const auto homogeneity = chi_square_homogeneity(literal, aggregated);
  EXPECT_LT(homogeneity.statistic, chi_square_critical(homogeneity.degrees_of_freedom));
}

/// Per-cycle counts of class k, as a histogram.
std::vector<double> histogram_of_class(const std::vector<ClassCounts>& cycles,
                                       std::size_t k, std::int64_t kazu) {
  std::vector<double> histogram(static_cast<std::size_t>(kazu) + 1);
  for (const ClassCounts& counts : cycles) histogram[static_cast<std::size_t>(counts[k])] += 1;
  return histogram;
}

TEST(CountClasses, EachClassCountPerCycleIsBinomial) {
  // In one cycle of kazu tickets, class k is hit Bin(kazu, p_k) times; the
  // whole per-cycle distribution is tested, not only its mean.
  constexpr std::int64_t kKazu = 1000;
  constexpr int kCycles = 40000;
  const auto classes = ticket_classes();
  const auto literal = literal_cycles(kCycles, kKazu, 25);
  const auto aggregated = aggregated_cycles(kCycles, kKazu, 26, classes);
  int tested = 0;
  for (std::size_t k = 0; k < classes.size(); ++k) {
    SCOPED_TRACE(classes[k].prizes);
    const double p = static_cast<double>(classes[k].size) / kTicketCount;
    const auto literal_histogram = histogram_of_class(literal, k, kKazu);
    const auto aggregated_histogram = histogram_of_class(aggregated, k, kKazu);
    // Both samples binned on the same boundaries, those of the exact pmf.
    const Bins literal_bins = binomial_bins(literal_histogram, kKazu, p, kCycles);
    const Bins aggregated_bins = binomial_bins(aggregated_histogram, kKazu, p, kCycles);
    if (literal_bins.expected.size() < 2) continue;  // too rare to spread over bins
    ++tested;
    const double critical = chi_square_critical(literal_bins.expected.size() - 1.0);
    EXPECT_LT(chi_square_statistic(literal_bins), critical);
    EXPECT_LT(chi_square_statistic(aggregated_bins), critical);
    const auto homogeneity =
        chi_square_homogeneity(literal_bins.observed, aggregated_bins.observed);
    EXPECT_LT(homogeneity.statistic, chi_square_critical(homogeneity.degrees_of_freedom));
  }
  EXPECT_GE(tested, 3);  // the common classes spread over several bins
}

/// Per-cycle totals of the classes [first, end), as a histogram of `bins`
/// counts; fails the test when a total does not fit.
std::vector<double> histogram_of_classes(const std::vector<ClassCounts>& cycles,
                                         std::size_t first, std::size_t end, std::size_t bins) {
  std::vector<double> histogram(bins);
  for (const ClassCounts& counts : cycles) {
    std::int64_t total = 0;
    for (std::size_t k = first; k < end; ++k) total += counts[k];
    EXPECT_LT(total, static_cast<std::int64_t>(bins));
    if (total < static_cast<std::int64_t>(bins)) histogram[static_cast<std::size_t>(total)] += 1;
  }
  return histogram;
}

TEST(CountClasses, RareClassesDrawnTogetherSplitAsTheMultinomialDoes) {
  // The first five classes hold under one in a thousand tickets each, so
  // they are drawn together and split; at this kazu each is hit often. Each
  // class on its own, and each run of classes from the first, must be hit
  // Bin(kazu, its share) times a cycle.
  constexpr std::int64_t kTickets = 10000000;
  const std::vector<TicketClass> classes = {
      {1, 1}, {2, 2}, {4, 3}, {8, 10}, {16, 100}, {0, kTickets - 116}};
  constexpr std::int64_t kKazu = 10000000;
  constexpr int kCycles = 40000;
  constexpr std::size_t kBins = 256;
  const auto cycles = aggregated_cycles(kCycles, kKazu, 29, classes);
  const auto expect_binomial = [&](std::size_t first, std::size_t end) {
    SCOPED_TRACE("classes " + std::to_string(first) + " to " + std::to_string(end - 1));
    std::int64_t size = 0;
    for (std::size_t k = first; k < end; ++k) size += classes[k].size;
    const Bins bins = binomial_bins(histogram_of_classes(cycles, first, end, kBins), kKazu,
                                    static_cast<double>(size) / kTickets, kCycles);
    ASSERT_GE(bins.expected.size(), 3u);
    EXPECT_LT(chi_square_statistic(bins), chi_square_critical(bins.expected.size() - 1.0));
  };
  for (std::size_t k = 0; k < 5; ++k) expect_binomial(k, k + 1);
  for (std::size_t end = 2; end <= 5; ++end) expect_binomial(0, end);
}

TEST(CountClasses, AggregatedDrawsOfHugeCyclesHaveTheRightSpread) {
  // At 10^12 tickets a class count is Bin(kazu, p_k), normal to within a
  // skewness of 1/sqrt(kazu p_k (1 - p_k)) <= 0.004; its standardised values
  // must spread evenly over 20 bins of equal normal probability.
  constexpr std::int64_t kKazu = 1000000000000;
  constexpr int kCycles = 20000;
  constexpr int kBins = 20;
  const auto classes = ticket_classes();
  const auto cycles = aggregated_cycles(kCycles, kKazu, 27, classes);
  const boost::math::normal standard;
  std::vector<double> upper_edges;
  for (int b = 1; b < kBins; ++b) {
    upper_edges.push_back(boost::math::quantile(standard, double(b) / kBins));
  }
  for (std::size_t k = 0; k < classes.size(); ++k) {
    SCOPED_TRACE(classes[k].prizes);
    const double p = static_cast<double>(classes[k].size) / kTicketCount;
    const double mean = kKazu * p;
    const double sd = std::sqrt(kKazu * p * (1 - p));
    std::vector<double> observed(kBins);
    for (const ClassCounts& counts : cycles) {
      const double z = (static_cast<double>(counts[k]) - mean) / sd;
      const auto bin = std::upper_bound(upper_edges.begin(), upper_edges.end(), z) -
                       upper_edges.begin();
      observed[static_cast<std::size_t>(bin)] += 1;
    }
    EXPECT_LT(chi_square_statistic({observed, std::vector<double>(kBins, double{kCycles} / kBins)}),
              chi_square_critical(kBins - 1));
  }
}

TEST(CountClasses, MeansOfHugeCyclesHaveNoRelativeBias) {
  // At 10^15 tickets a cycle, the mean count of each class over many cycles
  // must be kazu p_k to within the sampling error. A relative error of 10^-7
  // in the class shares (such as dividing by one ticket too many) moves the
  // count of the no-prize class by about 10^15 x 0.11 x 10^-7 = 1.1e7, one
  // standard deviation of a single cycle; over 10,000 cycles that is about
  // 100 standard errors of the mean.
  constexpr std::int64_t kKazu = 1000000000000000;
  constexpr int kCycles = 10000;
  const auto classes = ticket_classes();
  const auto cycles = aggregated_cycles(kCycles, kKazu, 28, classes);
  for (std::size_t k = 0; k < classes.size(); ++k) {
    SCOPED_TRACE(classes[k].prizes);
    const double p = static_cast<double>(classes[k].size) / kTicketCount;
    long double total = 0;
    for (const ClassCounts& counts : cycles) total += static_cast<long double>(counts[k]);
    const double mean = static_cast<double>(total / kCycles);
    const double standard_error = std::sqrt(kKazu * p * (1 - p) / kCycles);
    EXPECT_LT(std::abs(mean - kKazu * p) / standard_error, 5.0)
        << "mean " << mean << " against " << kKazu * p;
  }
}

}  // namespace
}  // namespace harvolin::ticket_draw
