// The decoder reads well-formed UTF-8 as its code points and refuses every
// malformed text. Its comparison with ICU is in utf8_text_icu_test.cc.

#include "run/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "utf8_sequences.h"

namespace harvolin {
namespace {

TEST(Utf8Text, KnownSequencesDecodeToTheirCodePoints) {
  for (const test::Sequence& sequence : test::kSequences) {
    SCOPED_TRACE(std::string(sequence.what) + ": " + test::hex_bytes(sequence.bytes));
    EXPECT_EQ(decode_utf8(sequence.bytes), sequence.code_points);
  }
}

}  // namespace
}  // namespace harvolin
