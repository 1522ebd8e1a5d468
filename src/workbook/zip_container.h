#ifndef HARVOLIN_WORKBOOK_ZIP_CONTAINER_H_
#define HARVOLIN_WORKBOOK_ZIP_CONTAINER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deflate/deflate_encoder.h"
#include "saving/output_file.h"
#include "workbook/local_time.h"

namespace harvolin {

/// A zip archive written to a file as its entries come, in one pass and
/// without seeking back through the data: an entry's local header is reserved,
/// its data deflated on the way (by zlib at the archive's level, or by the
/// DeflateEncoder the entry is begun with), and the header completed in place
/// when the entry ends; finish() adds the central directory and its end record.
///
/// The archive is plain zip (no data descriptors, no zip64), so every size
/// and offset stays below 4 GiB; data that would pass that limit is refused
/// with std::runtime_error before any of it reaches the file. Small pieces
/// (headers, the first entries, the central directory) collect in memory, so
/// the file gets few, large writes. A failed write, or data refused for the
/// limit, fails the file (OutputFile::fail), which words the
/// std::runtime_error; the archive is then dead. Nothing is written once the
/// object goes unfinished.
///
/// Use: begin_entry(), write() any number of times, end_entry(); again for
/// each entry; then finish(). Calls out of that order, or after finish() or a
/// failure, throw std::logic_error.
class ZipContainer {
 public:
  /// The largest size or offset the archive can hold: 4 GiB less 2 bytes,
  /// since 0xFFFFFFFF in a size field tells readers to look for zip64.
  static constexpr std::uint64_t kMaxSize = 0xFFFFFFFE;
  /// How many archive bytes collect in memory before they go to the file in
  /// one write.
  static constexpr std::size_t kHeldCapacity = 256 * 1024;

  /// Starts an archive in `file` (written from offset 0; not owned, never
  /// closed), deflating at `compression_level`
  /// (zlib's 0 to 9), its entries stamped `modified`. `size_limit` stands in
  /// for kMaxSize where a test needs a smaller one. Throws
  /// std::invalid_argument for a level out of range.
  ZipContainer(OutputFile& file, int compression_level, const LocalTime& modified,
               std::uint64_t size_limit = kMaxSize);
  /// Abandons an unfinished archive: writes nothing more.
  ~ZipContainer();
  ZipContainer(const ZipContainer&) = delete;
  ZipContainer& operator=(const ZipContainer&) = delete;

  /// Opens the entry `name` (a path with / between its parts, at most 65,535
  /// bytes), deflated by zlib at the archive's level.
  void begin_entry(std::string_view name);
  /// Opens the entry `name`, deflated by `encoder` (not owned; used until
  /// the entry ends).
  void begin_entry(std::string_view name, DeflateEncoder& encoder);
  /// Deflates `data` into the open entry.
  void write(std::string_view data);
  /// Ends the open entry and completes its local header.
  void end_entry();
  /// Writes the central directory and the end record, and everything still
  /// held in memory: the file then holds the whole archive.
  void finish();

 private:
  /// What the central directory says of an entry.
  struct Entry {
    std::string name;
    std::uint64_t header_offset = 0;  ///< where its local header starts
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;  ///< uncompressed
  };
  /// Takes the open entry's compressed bytes into the archive.
  class EntrySink final : public DeflateSink {
   public:
    explicit EntrySink(ZipContainer& zip) : zip_(zip) {}
    void take(std::string_view compressed) override;

   private:
    ZipContainer& zip_;
  };
  enum class State : std::uint8_t { kBetweenEntries, kInEntry, kFinished };

  /// Throws std::logic_error, saying what `action` needs, unless in `wanted`
  /// and the file has not failed.
  void check_state(State wanted, const char* action) const;
  /// Appends `bytes` to the archive, through memory.
  void append(std::string_view bytes);
  /// Replaces the archive's bytes at `offset` by `bytes`, in memory or in
  /// the file, wherever they are by now.
  void overwrite(std::uint64_t offset, std::string_view bytes);
  /// Writes what memory holds to the file and empties it.
  void write_held();
  /// Fails the file unless an archive of `size` bytes fits.
  void check_archive_size(std::uint64_t size) const;
  /// Fails the file for an archive that would grow too big.
  [[noreturn]] void refuse_passing_limit() const;
  /// The local header of `entry`, its CRC and sizes still to come.
  std::string local_header(const Entry& entry) const;
  /// The central directory entry of `entry`.
  std::string central_entry(const Entry& entry) const;

  OutputFile& file_;
  std::uint64_t size_limit_;
  std::uint16_t flags_;     ///< general purpose bits: the deflate option
  std::uint16_t dos_time_;  ///< `modified` as MS-DOS keeps it
  std::uint16_t dos_date_;
  std::unique_ptr<DeflateEncoder> zlib_;  ///< the entries' encoder unless told otherwise
  DeflateEncoder* encoder_ = nullptr;     ///< the open entry's
  EntrySink sink_{*this};
  std::unique_ptr<char[]> held_;  ///< archive bytes not yet in the file
  std::size_t held_size_ = 0;
  std::uint64_t held_offset_ = 0;  ///< the archive offset of held_[0]
  std::vector<Entry> entries_;
  State state_ = State::kBetweenEntries;
};

}  // namespace harvolin

#endif  // HARVOLIN_WORKBOOK_ZIP_CONTAINER_H_
