#ifndef HARVOLIN_SIMULATION_PRIZE_TABLE_H_
#define HARVOLIN_SIMULATION_PRIZE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace harvolin {

/// A whole number of yen.
using Yen = std::int64_t;

/// A ticket as one whole number: group * 100000 + (number - 100000).
/// Group 87, number 149150 is the ticket 8749150.
using Ticket = std::int64_t;

/// The first ticket of the draw range.
inline constexpr Ticket kFirstTicket = 100000;
/// One past the last ticket of the draw range.
inline constexpr Ticket kTicketEnd = 10100000;
/// The number of distinct tickets, 10,000,000.
inline constexpr std::int64_t kTicketCount = kTicketEnd - kFirstTicket;

/// The five-digit endings of a group's numbers, 0 to 99999: a ticket's
/// ending is ticket % kEndingCount, its group ticket / kEndingCount.
inline constexpr std::int64_t kEndingCount = 100000;
/// The groups of the draw range, 1 to 100, each with every ending once.
inline constexpr std::int64_t kFirstGroup = kFirstTicket / kEndingCount;
/// One past the last group of the draw range.
inline constexpr std::int64_t kGroupEnd = kTicketEnd / kEndingCount;
static_assert(kFirstTicket % kEndingCount == 0 && kTicketEnd % kEndingCount == 0);

/// The price of one ticket.
inline constexpr Yen kTicketPrice = 300;

/// The nine prize categories, in board order (also the sheet's column order).
enum class PrizeCategory : std::uint8_t {
  kFirst,            ///< 1等
  kAdjacentNumber,   ///< 前後賞
  kDifferentGroup,   ///< 組違い賞
  kSecond,           ///< 2等
  kThird,            ///< 3等
  kFourth,           ///< 4等
  kFifth,            ///< 5等
  kSixth,            ///< 6等
  kSummerFestival,   ///< 夏祭り賞
};

inline constexpr std::size_t kPrizeCategoryCount = 9;

/// One row of the prize table.
struct PrizeInfo {
  PrizeCategory category;
  std::string_view header;   ///< the sheet's column header, e.g. "1等"
  Yen amount;                ///< paid per winning ticket
  std::string_view counter;  ///< the counter's name, e.g. "count1"
};

/// The nine categories in board order.
const std::array<PrizeInfo, kPrizeCategoryCount>& prize_table();

/// The ten display lines that announce the winning numbers, in order.
const std::array<std::string_view, 10>& winning_board();

/// The set of categories one ticket wins, one bit per category
/// (bit i is PrizeCategory i in board order).
using PrizeSet = std::uint16_t;

/// The bit of one category in a PrizeSet.
constexpr PrizeSet prize_bit(PrizeCategory category) {
  return static_cast<PrizeSet>(1u << static_cast<unsigned>(category));
}

/// Which categories `ticket` wins. `ticket` must lie in [kFirstTicket, kTicketEnd).
PrizeSet classify(Ticket ticket);

/// Whether the tickets that end in the five digits `ending` (below
/// kEndingCount) may win different prizes in different groups: true for the
/// endings some rule reads together with the group or its digits (and the
/// few others with a rare prize). Where it is false, classify() gives the
/// ticket of that ending in every group the same prizes.
bool prizes_depend_on_group(std::uint32_t ending);

}  // namespace harvolin

#endif  // HARVOLIN_SIMULATION_PRIZE_TABLE_H_
