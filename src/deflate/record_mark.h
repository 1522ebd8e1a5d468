#ifndef HARVOLIN_DEFLATE_RECORD_MARK_H_
#define HARVOLIN_DEFLATE_RECORD_MARK_H_

#include <cstdint>

namespace harvolin {

/// What a writer tells RecordDeflate of the text it hands over: where a
/// stretch of a kind begins. A stretch runs from its mark to the next mark.
///
/// A record is a run of fields: a mark kRecord begins a record and its first
/// field, each kField the record's next field. Field n of a record stands
/// for the same thing as field n of the record before, and mostly holds the
/// same bytes, or begins with them: the writer puts the bytes that vary from
/// record to record (a number, a name) at the end of a field, and a field
/// boundary right after them. A mark kLoose begins text that belongs to no
/// record. Text before the first mark is loose too.
struct RecordMark {
  enum class Kind : std::uint8_t {
    kRecord,  ///< a record begins, with its first field
    kField,   ///< the record's next field begins
    kLoose,   ///< text of no record begins
  };
  /// Where the stretch begins, counted from the first byte of the next piece
  /// of text the encoder takes (a mark may lie in a later piece).
  std::uint64_t offset = 0;
  Kind kind = Kind::kLoose;
};

}  // namespace harvolin

#endif  // HARVOLIN_DEFLATE_RECORD_MARK_H_
