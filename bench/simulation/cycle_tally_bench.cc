// Cost of drawing and tallying tickets: a plain text-based classifier per
// ticket (what a ticket-by-ticket draw costs at the least), the engine's own
// output, the class draw, the building of the class table, and tally_cycle
// from a hundred to a trillion tickets.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "simulation/cycle_draw.h"
#include "simulation/prize_table.h"
#include "simulation/ticket_draw.h"

namespace harvolin {
namespace {

/// The prize rules on the decimal text, the way one would first write them.
int reference_category_hits(std::int64_t ticket, std::int64_t* counts) {
  const std::string text = std::to_string(ticket);
  const auto ends = [&text](const char* pattern) { return text.ends_with(pattern); };
  int hits = 0;
  if (ends("8749150")) ++counts[0], ++hits;
  if (ends("8749151") || ends("8749149")) ++counts[1], ++hits;
  if (ends("49150") && text != "8749150") ++counts[2], ++hits;
  if (ends("3424909") || ends("5149111")) ++counts[3], ++hits;
  if (ends("064383")) ++counts[4], ++hits;
  if (ends("21328") || ends("90081") || ends("79041")) ++counts[5], ++hits;
  if (ends("83")) ++counts[6], ++hits;
  if (ends("8")) ++counts[7], ++hits;
  if (ends("2903") || ends("7201")) ++counts[8], ++hits;
  return hits;
}

void BM_ReferenceTally(benchmark::State& state) {
  std::mt19937_64 engine(1);
  std::uniform_int_distribution<std::int64_t> tickets(kFirstTicket, kTicketEnd - 1);
  const std::int64_t kazu = state.range(0);
  for (auto _ : state) {
    std::int64_t counts[kPrizeCategoryCount] = {};
    for (std::int64_t i = 0; i < kazu; ++i) {
      reference_category_hits(tickets(engine), counts);
    }
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * kazu);
}
BENCHMARK(BM_ReferenceTally)->Arg(1000000);

/// The floor under any ticket-by-ticket draw: one output of the program's engine
/// (one output yields two tickets).
void BM_EngineOutput(benchmark::State& state) {
  RandomEngine engine(5);
  for (auto _ : state) benchmark::DoNotOptimize(engine());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineOutput);

/// Drawing the class counts of one cycle, the cost of every cycle whatever
/// its size.
void BM_CountClasses(benchmark::State& state) {
  RandomEngine engine(3);
  ticket_draw::ticket_classes();  // the one-off walk stays out of the timing
  const std::int64_t kazu = state.range(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticket_draw::count_classes(kazu, engine));
  }
}
BENCHMARK(BM_CountClasses)->Arg(8)->Arg(64)->Arg(100)->Arg(8192)->Arg(1000000000000);

/// Building the ticket-class table afresh, which the first cycle of a
/// process pays for.
void BM_TicketClasses(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ticket_draw::build_ticket_classes());
}
BENCHMARK(BM_TicketClasses)->Unit(benchmark::kMillisecond);

void BM_CycleTally(benchmark::State& state) {
  RandomEngine engine(4);
  ticket_draw::ticket_classes();
  const std::int64_t kazu = state.range(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tally_cycle(kazu, engine));
  }
  state.counters["tickets/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(kazu),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CycleTally)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(1000000)
    ->Arg(1000000000)
    ->Arg(1000000000000);

}  // namespace
}  // namespace harvolin
