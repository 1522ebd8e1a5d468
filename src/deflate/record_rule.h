#ifndef HARVOLIN_DEFLATE_RECORD_RULE_H_
#define HARVOLIN_DEFLATE_RECORD_RULE_H_

#include <cstddef>
#include <cstdint>

#include "deflate/context_fold.h"

namespace harvolin {

class RecordDeflate;

/// What RecordDeflate is told of its text by the caller that knows it: where
/// a record begins, how a record is walked beside the one before, and which
/// bytes a copy's context takes as one. The encoder knows no format of its
/// own; whatever a rule says, its output stays a correct deflate stream (see
/// RecordDeflate), so a poor rule costs size or speed, never the bytes.
class RecordRule {
 public:
  virtual ~RecordRule() = default;

  /// Forgets whatever the rule learnt of an earlier stream.
  virtual void start() = 0;
  /// Where the next record begins in `data` at or after `from`, before `end`;
  /// else `end`. It may read up to seven bytes past `end`.
  virtual std::size_t next_record_start(const std::uint8_t* data, std::size_t from,
                                        std::size_t end) const = 0;
  /// How many bytes mark a record's start: a mark cut by a block's end is
  /// looked for again with the next block's bytes.
  virtual std::size_t record_mark_size() const = 0;
  /// The bytes that vary from record to record, which the context of a
  /// place (the eight bytes before it) takes as one, so that a place is
  /// found after a context that differs only in them. Asked once, when the
  /// encoder is made.
  virtual AlikeBytes alike_in_context() const = 0;
  /// Encodes the record from `at` to `end` through `encoder`'s steps as
  /// copies of the record before it, which began `distance` bytes before,
  /// for as long as the text keeps that record's shape; returns where it
  /// stopped (`end` at most); the encoder goes on from there.
  virtual std::size_t follow_previous_record(RecordDeflate& encoder, std::size_t at,
                                             std::size_t end, std::size_t distance) = 0;

 protected:
  RecordRule() = default;
  RecordRule(const RecordRule&) = default;
  RecordRule& operator=(const RecordRule&) = default;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_RECORD_RULE_H_
