#include "simulation/prize_table.h"

namespace harvolin {
namespace {

/// The last five digits on which a prize other than the fifth, the sixth
/// and the summer-festival prize can depend. classify() reads more of a
/// ticket than these five digits only for these endings, which is what
/// prizes_depend_on_group() tells.
constexpr std::int64_t kSpecialEndings[] = {49150, 49151, 49149, 24909, 49111,
                                            64383, 21328, 90081, 79041};

/// One bit per five-digit ending: set for the special endings, so the common
/// case (none of them) costs one predictable test.
constexpr std::array<std::uint64_t, 100000 / 64 + 1> kSpecialEndingBits = [] {
  std::array<std::uint64_t, 100000 / 64 + 1> bits{};
  for (std::int64_t ending : kSpecialEndings) {
    bits[static_cast<std::size_t>(ending / 64)] |= std::uint64_t{1} << (ending % 64);
  }
  return bits;
}();

bool is_special_ending(std::uint32_t last5) {
  return (kSpecialEndingBits[last5 / 64] >> (last5 % 64)) & 1;
}

}  // namespace

const std::array<PrizeInfo, kPrizeCategoryCount>& prize_table() {
  static constexpr std::array<PrizeInfo, kPrizeCategoryCount> kTable = {{
      {PrizeCategory::kFirst, "1等", 500'000'000, "count1"},
      {PrizeCategory::kAdjacentNumber, "前後賞", 100'000'000, "countzng"},
      {PrizeCategory::kDifferentGroup, "組違い賞", 100'000, "countkt"},
      {PrizeCategory::kSecond, "2等", 10'000'000, "count2"},
      {PrizeCategory::kThird, "3等", 1'000'000, "count3"},
      {PrizeCategory::kFourth, "4等", 100'000, "count4"},
      {PrizeCategory::kFifth, "5等", 3'000, "count5"},
      {PrizeCategory::kSixth, "6等", 300, "count6"},
      {PrizeCategory::kSummerFestival, "夏祭り賞", 20'000, "countbns"},
  }};
  return kTable;
}

const std::array<std::string_view, 10>& winning_board() {
  // Label filled to 14 display columns, amount to 9 (a CJK character takes
  // two columns), then the description.
  static constexpr std::array<std::string_view, 10> kBoard = {
      "*****当選組/番号*****",
      "1等           5億円    87組 149150番",
      "1等の前後賞   1億円    1等の前後の番号",
      "1等の組違い賞 10万円   1等の組違い同番号",
      "2等           1000万円 34組 124909番/51組 149111番",
      "3等           100万円  組下1桁:0, 164383番",
      "4等           10万円   各組共通 121328番/190081番/179041番",
      "5等           3000円   下2桁:83番",
      "6等           300円    下1桁:8番",
      "夏祭り賞      2万円    下4桁:2903/下4桁:7201",
  };
  return kBoard;
}

PrizeSet classify(Ticket ticket) {
  // A ticket's decimal text has at least six digits, so "ends with" a pattern
  // of up to six digits is a remainder test on the whole number. The
  // seven-digit patterns match only the one seven-digit ticket they spell:
  // eight-digit tickets (group 100) end in "00....." and can never match.
  // Every ticket fits in 32 bits, where remainders are cheapest; each one is
  // taken from the ticket itself so they do not wait on each other.
  const auto digits = static_cast<std::uint32_t>(ticket);
  const std::uint32_t last5 = digits % 100000;
  const std::uint32_t last4 = digits % 10000;
  const std::uint32_t last2 = digits % 100;
  const std::uint32_t last1 = digits % 10;

  // Branch-free for the common endings: a random ticket makes each of these
  // tests unpredictable.
  const bool sixth = last1 == 8;
  const bool fifth = last2 == 83;
  const bool summer_festival = (last4 == 2903) | (last4 == 7201);
  auto prizes = static_cast<PrizeSet>(
      sixth * prize_bit(PrizeCategory::kSixth) |
      fifth * prize_bit(PrizeCategory::kFifth) |
      summer_festival * prize_bit(PrizeCategory::kSummerFestival));
  if (!is_special_ending(last5)) return prizes;

  switch (last5) {
    case 49150:
      prizes |= ticket == 8749150 ? prize_bit(PrizeCategory::kFirst)
                                  : prize_bit(PrizeCategory::kDifferentGroup);
      break;
    case 49151:
      if (ticket == 8749151) prizes |= prize_bit(PrizeCategory::kAdjacentNumber);
      break;
    case 49149:
      if (ticket == 8749149) prizes |= prize_bit(PrizeCategory::kAdjacentNumber);
      break;
    case 24909:
      if (ticket == 3424909) prizes |= prize_bit(PrizeCategory::kSecond);
      break;
    case 49111:
      if (ticket == 5149111) prizes |= prize_bit(PrizeCategory::kSecond);
      break;
    case 64383:
      // "064383": a six-digit text cannot start with 0, so only groups
      // whose last digit is 0 qualify.
      if (ticket % 1000000 == 64383) prizes |= prize_bit(PrizeCategory::kThird);
      break;
    case 21328:
    case 90081:
    case 79041:
      prizes |= prize_bit(PrizeCategory::kFourth);
      break;
    default:
      break;
  }
  return prizes;
}

bool prizes_depend_on_group(std::uint32_t ending) { return is_special_ending(ending); }

}  // namespace harvolin
