// A run that memory runs out for says so in words. This binary replaces the
// global operator new, so that a test can make every large allocation fail
// from a chosen moment on, as a process near its memory limit sees it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "run/calculation_run.h"
#include "run/out_of_memory.h"
#include "simulation/random_engine.h"
#include "support/fake_run_host.h"
#include "support/scratch_directory.h"

namespace {

/// Allocations of at least this many bytes fail while it is not 0.
std::atomic<std::size_t> g_failing_from{0};

void* allocate(std::size_t size) {
  const std::size_t limit = g_failing_from.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

/// allocate(), or null where it throws.
void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Every form that pairs with free(): a sanitizer's own forms must not meet
// this one's. (The aligned forms stay the library's, in pairs of their own.)
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace harvolin {
namespace {

/// Memory for large blocks runs out once the run has read its entries.
class ExhaustingHost : public test::FakeRunHost {
 public:
  using FakeRunHost::FakeRunHost;
  std::string kazu_text() const override {
    std::string text = FakeRunHost::kazu_text();
    g_failing_from = 64 * 1024;
    return text;
  }
};

/// Ends the failing allocations when the test ends, however it ends.
struct MemoryComesBack {
  ~MemoryComesBack() { g_failing_from = 0; }
};

std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CalculationRunMemoryTest, MemoryRunningOutIsToldInWordsAndTheEarlierFileIsKept) {
  test::ScratchDirectory scratch;
  { std::ofstream("output.xlsx") << "earlier"; }
  const std::string target = (scratch.path() / "output.xlsx").string();
  RandomEngine engine(11);
  std::ostringstream out;
  {
    const MemoryComesBack restore;
    ExhaustingHost host("3000", "100");
    try {
      run_calculation(host, out, engine);
      ADD_FAILURE() << "the run went by";
    } catch (const OutOfMemory& failure) {
      EXPECT_EQ(failure.stage(), OutOfMemory::Stage::kSheet);
      EXPECT_EQ(failure.target(), target);
      EXPECT_FALSE(failure.earlier_incomplete());
      EXPECT_EQ(std::string(failure.what()),
                "Memory ran out while writing the sheet; \"" + target +
                    "\" is left as it was. Close other programs or ask for fewer cycles, then "
                    "press Calculation again.");
    }
  }
  EXPECT_EQ(content_of("output.xlsx"), "earlier");
  EXPECT_EQ(scratch.entries(), std::set<std::string>{"output.xlsx"});

  // With the memory back, the next run completes.
  test::FakeRunHost host("3000", "100");
  run_calculation(host, out, engine);
  EXPECT_EQ(host.dialogs.size(), 1u);
  EXPECT_NE(content_of("output.xlsx"), "earlier");
}

TEST(CalculationRunMemoryTest, EachStageIsNamed) {
  const struct {
    OutOfMemory::Stage stage;
    const char* doing;
  } stages[] = {
      {OutOfMemory::Stage::kDraw, "Memory ran out while drawing the cycles;"},
      {OutOfMemory::Stage::kSheet, "Memory ran out while writing the sheet;"},
      {OutOfMemory::Stage::kSave, "Memory ran out while saving the file;"},
  };
  for (const auto& s : stages) {
    EXPECT_TRUE(std::string(OutOfMemory(s.stage, "/f/output.xlsx", false).what())
                    .starts_with(s.doing));
  }
  EXPECT_NE(std::string(OutOfMemory(OutOfMemory::Stage::kDraw, "/f/output.xlsx", true).what())
                .find("was being overwritten in place (its folder takes no new files) and is "
                      "now incomplete"),
            std::string::npos);
}

}  // namespace
}  // namespace harvolin
