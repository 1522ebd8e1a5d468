/*
 * Checks the prize table, the printed winning board and classify() against expectations written
 * out independently here. The table and the board are compared entry by entry, and the board's
 * layout is also measured in display columns. classify() is compared with prizes_by_text(), which
 * applies the rules to a ticket's decimal digits, over the whole ticket range. Further tests look
 * at the influence of the group, at the amounts of notable tickets and at prizes that exclude each
 * other.
 */
#include "simulation/prize_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8_text.h"

namespace harvolin {
namespace {

constexpr PrizeSet bit(PrizeCategory category) { return prize_bit(category); }

TEST(PrizeTable, HoldsTheNineCategoriesInBoardOrder) {
  struct Row {
    std::string_view header;
    Yen amount;
    std::string_view counter;
  };
  const Row expected[] = {
      {"1等", 500000000, "count1"},    {"前後賞", 100000000, "countzng"},
      {"組違い賞", 100000, "countkt"}, {"2等", 10000000, "count2"},
      {"3等", 1000000, "count3"},      {"4等", 100000, "count4"},
      {"5等", 3000, "count5"},         {"6等", 300, "count6"},
      {"夏祭り賞", 20000, "countbns"},
  };
  const auto& table = prize_table();
  // Has to stop the test on a mismatch, because the loop indexes expected by the table's size.
  ASSERT_EQ(table.size(), std::size(expected));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    // A category's numeric value is its row, which lets other code look a prize up as
    // prize_table()[c].
    EXPECT_EQ(static_cast<std::size_t>(table[i].category), i);
    EXPECT_EQ(table[i].header, expected[i].header);
    EXPECT_EQ(table[i].amount, expected[i].amount);
    EXPECT_EQ(table[i].counter, expected[i].counter);
  }
}

std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The runs of spaces pad by display width, not by bytes or characters. "1等" takes 1 + 2 = 3
// columns and gets 11 spaces to reach 14; "5億円" takes 5 and gets 4 to reach 9.
TEST(WinningBoard, ShowsTheTenLinesPieceByPiece) {
  const std::string expected[] = {
      "*****" + std::string("当選組/番号") + "*****",
      "1等" + spaces(11) + "5億円" + spaces(4) + "87組" + spaces(1) + "149150番",
      "1等の前後賞" + spaces(3) + "1億円" + spaces(4) + "1等の前後の番号",
      "1等の組違い賞" + spaces(1) + "10万円" + spaces(3) + "1等の組違い同番号",
      "2等" + spaces(11) + "1000万円" + spaces(1) + "34組" + spaces(1) +
          "124909番/51組" + spaces(1) + "149111番",
      "3等" + spaces(11) + "100万円" + spaces(2) + "組下1桁:0," + spaces(1) +
          "164383番",
      "4等" + spaces(11) + "10万円" + spaces(3) + "各組共通" + spaces(1) +
          "121328番/190081番/179041番",
      "5等" + spaces(11) + "3000円" + spaces(3) + "下2桁:83番",
      "6等" + spaces(11) + "300円" + spaces(4) + "下1桁:8番",
      "夏祭り賞" + spaces(6) + "2万円" + spaces(4) + "下4桁:2903/下4桁:7201",
  };
  const auto& board = winning_board();
  ASSERT_EQ(board.size(), std::size(expected));
  for (std::size_t i = 0; i < board.size(); ++i) {
    EXPECT_EQ(board[i], expected[i]) << "line " << i + 1;
  }
}

/// Columns a UTF-8 text takes on a fixed-pitch display: one per ASCII
/// character, two per other character (all of them CJK here); -1 for text
/// that is no UTF-8.
int display_width(std::string_view text) {
  const std::optional<std::u32string> characters = decode_utf8(text);
  // -1 equals neither column width, so a line with broken UTF-8 fails the layout test.
  if (!characters) return -1;
  int width = 0;
  for (const char32_t c : *characters) width += c < 0x80 ? 1 : 2;
  return width;
}

TEST(WinningBoard, LinesTwoToTenFormColumnsOfFourteenAndNine) {
  const auto& board = winning_board();
  // Starts at 1 because the first line is the heading, which has no columns.
  for (std::size_t i = 1; i < board.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const std::string_view line = board[i];
    // The positions are byte offsets found in sequence: end of label, start of amount, end of
    // amount, start of description. This works because neither label nor amount contains a space.
    // Each search starts from the offset before it, so each is asserted before use.
    const std::size_t label_end = line.find(' ');
    ASSERT_NE(label_end, std::string_view::npos);
    const std::size_t amount_start = line.find_first_not_of(' ', label_end);
    ASSERT_NE(amount_start, std::string_view::npos);
    const std::size_t amount_end = line.find(' ', amount_start);
    ASSERT_NE(amount_end, std::string_view::npos);
    const std::size_t description_start = line.find_first_not_of(' ', amount_end);
    ASSERT_NE(description_start, std::string_view::npos);

    // Each piece is measured together with its trailing spaces, so the width is where the next
    // column begins.
    EXPECT_EQ(display_width(line.substr(0, amount_start)), 14);
    EXPECT_EQ(display_width(line.substr(amount_start, description_start - amount_start)), 9);
    // The amount ends in 円 and the label names a prize (等 or 賞).
    EXPECT_TRUE(line.substr(amount_start, amount_end - amount_start).ends_with("円"));
    EXPECT_TRUE(line.substr(0, label_end).ends_with("等") ||
                line.substr(0, label_end).ends_with("賞"));
  }
}

TEST(WinningBoard, UsesOnlyAsciiSpacesAndPunctuation) {
  // U+3000 ideographic space, U+00A0 no-break space, U+FF1A/U+FF0C/U+FF0F
  // full-width colon, comma and solidus must not appear.
  const std::string_view forbidden[] = {"\u3000", "\u00A0", "\uFF1A", "\uFF0C",
                                        "\uFF0F", "\t"};
  // Covers the heading and the descriptions too, which the column test does not measure.
  for (std::string_view line : winning_board()) {
    for (std::string_view text : forbidden) {
      EXPECT_EQ(line.find(text), std::string_view::npos) << line;
    }
  }
}

/// The prize rules read straight off the decimal text of the ticket.
PrizeSet prizes_by_text(Ticket ticket) {
  // A ticket is its group followed by a five-digit ending, without leading zeros: group 87 with
  // ending 49150 reads 8749150, and group 1 with the same ending reads 149150.
  const std::string text = std::to_string(ticket);
  const auto ends = [&text](std::string_view pattern) { return text.ends_with(pattern); };
  PrizeSet prizes = 0;
  if (ends("8749150")) prizes |= bit(PrizeCategory::kFirst);
  if (ends("8749151") || ends("8749149")) prizes |= bit(PrizeCategory::kAdjacentNumber);
  // The first-prize ticket also ends in 49150, so it is excluded here; otherwise it would win both
  // prizes.
  if (ends("49150") && text != "8749150") prizes |= bit(PrizeCategory::kDifferentGroup);
  if (ends("3424909") || ends("5149111")) prizes |= bit(PrizeCategory::kSecond);
  // The 0 in front is the last digit of the group, so 1064383 (group 10) matches and 2164383
  // (group 21) does not.
  if (ends("064383")) prizes |= bit(PrizeCategory::kThird);
  if (ends("21328") || ends("90081") || ends("79041")) prizes |= bit(PrizeCategory::kFourth);
  if (ends("83")) prizes |= bit(PrizeCategory::kFifth);
  if (ends("8")) prizes |= bit(PrizeCategory::kSixth);
  if (ends("2903") || ends("7201")) prizes |= bit(PrizeCategory::kSummerFestival);
  return prizes;
}

TEST(Classify, AgreesWithTheTextRulesOnEveryTicket) {
  std::int64_t disagreements = 0;
  Ticket first_disagreement = 0;
  std::int64_t winners = 0;
  for (Ticket ticket = kFirstTicket; ticket < kTicketEnd; ++ticket) {
    const PrizeSet expected = prizes_by_text(ticket);
    if (classify(ticket) != expected) {
      // Counts the mismatches and keeps only the first ticket, so that a broken rule gives one
      // message instead of a flood.
      if (disagreements++ == 0) first_disagreement = ticket;
    }
    if (expected != 0) ++winners;
  }
  EXPECT_EQ(disagreements, 0) << "first at ticket " << first_disagreement;
  EXPECT_GT(winners, 0);  // the walk did see winning tickets
}

TEST(Classify, GivesAnEndingTheSamePrizesInEveryGroupUnlessTheGroupMayMatter) {
  std::int64_t endings_that_differ = 0;
  std::int64_t endings_flagged = 0;
  for (std::int64_t ending = 0; ending < kEndingCount; ++ending) {
    // The first group serves as the yardstick: an ending depends on the group exactly when some
    // later group gives another prize set.
    const PrizeSet in_first_group = classify(kFirstGroup * kEndingCount + ending);
    bool differs = false;
    for (std::int64_t group = kFirstGroup + 1; group < kGroupEnd; ++group) {
      differs |= classify(group * kEndingCount + ending) != in_first_group;
    }
    const bool flagged = prizes_depend_on_group(static_cast<std::uint32_t>(ending));
    if (differs) {
      ++endings_that_differ;
      // Checked in one direction only. prizes_depend_on_group() may flag an ending whose prizes
      // never differ, but missing one that does differ is an error.
      EXPECT_TRUE(flagged) << "ending " << ending;
    }
    endings_flagged += flagged;
  }
  // 49150, 49151, 49149, 24909, 49111 name a group, 064383 a group's digit.
  EXPECT_EQ(endings_that_differ, 6);
  // The group may matter for few endings only: a handful of rare prizes.
  EXPECT_LE(endings_flagged, 16);
}

/// The winnings of one ticket: the amounts of all categories it wins.
Yen winnings(PrizeSet prizes) {
  // Prizes add up: 1064383 wins the third and the fifth prize, 1000000 + 3000 = 1003000 yen.
  Yen total = 0;
  for (const PrizeInfo& prize : prize_table()) {
    if (prizes & prize_bit(prize.category)) total += prize.amount;
  }
  return total;
}

TEST(Classify, GivesTheKnownPrizesOfNotableTickets) {
  using C = PrizeCategory;
  struct Case {
    Ticket ticket;
    PrizeSet prizes;
    Yen winnings;
  };
  // Winners stand beside near misses: 8749150 takes the first prize, its neighbours 8749149 and
  // 8749151 the adjacent prize, and 1049150 has the right ending in another group. 121328 wins
  // twice, 100000 + 300 = 100300 yen.
  const Case cases[] = {
      {8749150, bit(C::kFirst), 500000000},
      {8749151, bit(C::kAdjacentNumber), 100000000},
      {8749149, bit(C::kAdjacentNumber), 100000000},
      {1049150, bit(C::kDifferentGroup), 100000},
      {10049150, bit(C::kDifferentGroup), 100000},
      {149150, bit(C::kDifferentGroup), 100000},
      {3424909, bit(C::kSecond), 10000000},
      {5149111, bit(C::kSecond), 10000000},
      {1064383, bit(C::kThird) | bit(C::kFifth), 1003000},
      {10064383, bit(C::kThird) | bit(C::kFifth), 1003000},
      {2164383, bit(C::kFifth), 3000},
      {164383, bit(C::kFifth), 3000},
      {190081, bit(C::kFourth), 100000},
      {179041, bit(C::kFourth), 100000},
      {121328, bit(C::kFourth) | bit(C::kSixth), 100300},
      {5312903, bit(C::kSummerFestival), 20000},
      {4567201, bit(C::kSummerFestival), 20000},
      {1234583, bit(C::kFifth), 3000},
      {1234588, bit(C::kSixth), 300},
      {100000, 0, 0},
      {10099999, 0, 0},
      // Seven-digit patterns at the end of eight-digit tickets never match.
      {10024909, 0, 0},
      {10049149, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticket);
    EXPECT_EQ(classify(c.ticket), c.prizes);
    EXPECT_EQ(winnings(classify(c.ticket)), c.winnings);
  }
}

TEST(Classify, NoTicketWinsBothTheFifthAndTheSixthPrize) {
  // The fifth prize needs a last digit of 3 and the sixth an 8, so no ticket may carry both bits;
  // one alone is fine.
  const PrizeSet both = bit(PrizeCategory::kFifth) | bit(PrizeCategory::kSixth);
  for (Ticket ticket = kFirstTicket; ticket < kTicketEnd; ++ticket) {
    ASSERT_NE(classify(ticket) & both, both) << ticket;
  }
}

}  // namespace
}  // namespace harvolin
