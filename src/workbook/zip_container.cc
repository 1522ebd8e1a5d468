/*
 * Builds the archive as one growing run of bytes whose end is held_offset_ + held_size_. Data
 * given to write() is counted and checksummed, then passes through the open entry's encoder to
 * sink_, which counts the compressed bytes and hands them to append(); headers and the directory
 * go to append() directly. append() fills held_, and write_held() moves it to the file. The last
 * element of entries_ is the open entry, and its totals are used twice: end_entry() patches them
 * into the local header, and finish() repeats them in the central directory.
 */
#include "workbook/zip_container.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "workbook/zip_crc32.h"
#include "workbook/zlib_deflate.h"

namespace harvolin {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralEntrySignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
/// Where the CRC and the two sizes sit in a local header.
constexpr std::size_t kLocalHeaderCrcOffset = 14;
/// Version 2.0, the first with deflate; made on MS-DOS (host 0), whose
/// attributes (none) the entries have.
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMaxEntries = 0xFFFF;
constexpr std::size_t kMaxNameSize = 0xFFFF;

/// Appends `value` to `out` as `size` (at most 8) little-endian bytes.
void put_le(std::string& out, std::uint64_t value, int size) {
  // The shift binds tighter than the mask, so each turn takes the next higher byte: 0x04034b50 in
  // 4 bytes comes out as 50 4b 03 04. Bytes above `size` are dropped, so callers must pass values
  // that fit.
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

/// The deflate option bits of the general purpose flags for `level`: maximum,
/// fast or super fast compression, as zip tools mark them.
std::uint16_t deflate_option_flags(int level) {
  if (level == 1) return 6;
  if (level == 2) return 4;
  if (level >= 8) return 2;
  return 0;
}

/// `time` as MS-DOS keeps it: date and time of day, 1980 to 2107, in steps
/// of two seconds.
std::pair<std::uint16_t, std::uint16_t> dos_date_and_time(const LocalTime& time) {
  const int year = std::clamp(time.year, 1980, 2107);
  // Seven bits of year since 1980, four of month, five of day: 15 March 2024 gives 44 << 9 | 3 <<
  // 5 | 15 = 0x586F. The clamp above keeps the year within its seven bits.
  const auto date = static_cast<std::uint16_t>((year - 1980) << 9 | time.month << 5 | time.day);
  // Five bits hold the seconds halved, so a leap second of 60 is taken as 59 and stored as 29, the
  // highest value the field allows.
  const auto clock = static_cast<std::uint16_t>(time.hour << 11 | time.minute << 5 |
                                                std::min(time.second, 59) / 2);
  return {date, clock};
}

}  // namespace

ZipContainer::ZipContainer(OutputFile& file, int compression_level, const LocalTime& modified,
                           std::uint64_t size_limit)
    : file_(file),
      size_limit_(std::min(size_limit, kMaxSize)),
      flags_(deflate_option_flags(compression_level)) {
  if (compression_level < 0 || compression_level > 9) {
    throw std::invalid_argument("The compression level is 0 to 9, not " +
                                std::to_string(compression_level));
  }
  std::tie(dos_date_, dos_time_) = dos_date_and_time(modified);
  zlib_ = std::make_unique<ZlibDeflate>(compression_level);
  held_ = std::make_unique<char[]>(kHeldCapacity);
}

ZipContainer::~ZipContainer() = default;

void ZipContainer::check_state(State wanted, const char* action) const {
  if (state_ == wanted && !file_.failed()) return;
  std::string reason = "writing the archive has failed";
  if (!file_.failed()) {
    switch (state_) {
      case State::kBetweenEntries: reason = "no entry is open"; break;
      case State::kInEntry: reason = "entry \"" + entries_.back().name + "\" is still open"; break;
      case State::kFinished: reason = "the archive is finished"; break;
    }
  }
  throw std::logic_error(std::string("Cannot ") + action + ": " + reason);
}

void ZipContainer::begin_entry(std::string_view name) {
  check_state(State::kBetweenEntries, "begin an entry");  // zlib_ is gone once finished
  begin_entry(name, *zlib_);
}

void ZipContainer::begin_entry(std::string_view name, DeflateEncoder& encoder) {
  check_state(State::kBetweenEntries, "begin an entry");
  if (name.empty() || name.size() > kMaxNameSize) {
    throw std::invalid_argument("A zip entry's name has 1 to 65,535 bytes, not " +
                                std::to_string(name.size()));
  }
  if (entries_.size() == kMaxEntries) {
    throw std::runtime_error("A zip archive holds at most 65,535 entries");
  }
  Entry entry;
  entry.name = name;
  // Taken before append() moves the archive's end, so it is where this header's first byte will
  // lie.
  entry.header_offset = held_offset_ + held_size_;
  append(local_header(entry));
  // The entry must be in the list before the encoder starts, because sink_ adds whatever it
  // receives to entries_.back().
  entries_.push_back(std::move(entry));
  encoder_ = &encoder;
  encoder_->start(sink_);
  state_ = State::kInEntry;
}

void ZipContainer::write(std::string_view data) {
  check_state(State::kInEntry, "write to an entry");
  Entry& entry = entries_.back();
  // Compared by subtraction so that the sum cannot overflow; entry.size never exceeds size_limit_,
  // so the difference cannot wrap. With 14 bytes left, a piece of 15 is refused whole, before the
  // encoder sees it.
  if (data.size() > size_limit_ - entry.size) refuse_passing_limit();
  entry.size += data.size();
  entry.crc = zip_crc32(entry.crc, data.data(), data.size());
  encoder_->compress(data);
}

void ZipContainer::end_entry() {
  check_state(State::kInEntry, "end an entry");
  // The encoder may still hand its last bytes to sink_ here, so compressed_size is final only
  // afterwards.
  encoder_->finish();
  encoder_ = nullptr;
  const Entry& entry = entries_.back();
  std::string sizes;
  put_le(sizes, entry.crc, 4);
  put_le(sizes, entry.compressed_size, 4);
  put_le(sizes, entry.size, 4);
  overwrite(entry.header_offset + kLocalHeaderCrcOffset, sizes);
  state_ = State::kBetweenEntries;
}

void ZipContainer::finish() {
  check_state(State::kBetweenEntries, "finish the archive");
  const std::uint64_t directory_offset = held_offset_ + held_size_;
  std::string directory;
  for (const Entry& entry : entries_) directory += central_entry(entry);
  std::string end_record;
  put_le(end_record, kEndRecordSignature, 4);
  put_le(end_record, 0, 2);  // this disk
  put_le(end_record, 0, 2);  // the disk where the directory starts
  // The count is written twice: entries on this disk, then entries in all. begin_entry() stops at
  // 65,535, so both fit in two bytes.
  put_le(end_record, entries_.size(), 2);
  put_le(end_record, entries_.size(), 2);
  put_le(end_record, directory.size(), 4);
  put_le(end_record, directory_offset, 4);
  put_le(end_record, 0, 2);  // comment size
  // Checked for directory and end record together, so an archive that cannot be completed is
  // refused before either is appended.
  check_archive_size(directory_offset + directory.size() + end_record.size());
  append(directory);
  append(end_record);
  write_held();
  state_ = State::kFinished;
  zlib_.reset();
  held_.reset();
}

void ZipContainer::EntrySink::take(std::string_view compressed) {
  zip_.entries_.back().compressed_size += compressed.size();
  zip_.append(compressed);
}

void ZipContainer::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // A full buffer is written only when more bytes follow. From empty, 300 KiB fills it with 256,
    // writes those, and leaves 44 held.
    if (held_size_ == kHeldCapacity) write_held();
    const std::size_t size = std::min(bytes.size(), kHeldCapacity - held_size_);
    std::memcpy(held_.get() + held_size_, bytes.data(), size);
    held_size_ += size;
    bytes.remove_prefix(size);
  }
  check_archive_size(held_offset_ + held_size_);
}

void ZipContainer::overwrite(std::uint64_t offset, std::string_view bytes) {
  // The bytes may lie across the border between file and memory. With held_offset_ at 262,144 and
  // 12 bytes for offset 262,134, the first 10 go to the file and the last 2 to the start of held_.
  if (offset < held_offset_) {
    const auto in_file =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), held_offset_ - offset));
    file_.write_at(offset, bytes.substr(0, in_file));
    bytes.remove_prefix(in_file);
    offset += in_file;
  }
  std::memcpy(held_.get() + (offset - held_offset_), bytes.data(), bytes.size());
}

void ZipContainer::write_held() {
  // append() checks the total only after its loop, so this check is what keeps bytes past the
  // limit out of the file when the buffer fills midway.
  check_archive_size(held_offset_ + held_size_);
  file_.write_at(held_offset_, std::string_view(held_.get(), held_size_));
  held_offset_ += held_size_;
  held_size_ = 0;
}

void ZipContainer::check_archive_size(std::uint64_t size) const {
  if (size > size_limit_) refuse_passing_limit();
}

void ZipContainer::refuse_passing_limit() const {
  file_.fail(SaveProblem::kFileTooLarge,
             "The workbook would pass the 4 GiB limit of its file format");
}

std::string ZipContainer::local_header(const Entry& entry) const {
  std::string header;
  header.reserve(kLocalHeaderSize + entry.name.size());
  put_le(header, kLocalHeaderSignature, 4);
  put_le(header, kVersion, 2);  // needed to extract
  put_le(header, flags_, 2);
  put_le(header, kMethodDeflate, 2);
  put_le(header, dos_time_, 2);
  put_le(header, dos_date_, 2);
  // The fields before these take 4 + 5 * 2 = 14 bytes, which is kLocalHeaderCrcOffset; a change to
  // the fields above must keep the two in step.
  header.append(12, '\0');  // CRC, compressed and uncompressed size: end_entry()
  put_le(header, entry.name.size(), 2);
  put_le(header, 0, 2);  // extra field size
  header += entry.name;
  return header;
}

std::string ZipContainer::central_entry(const Entry& entry) const {
  std::string record;
  put_le(record, kCentralEntrySignature, 4);
  put_le(record, kVersion, 2);  // made by
  put_le(record, kVersion, 2);  // needed to extract
  put_le(record, flags_, 2);
  put_le(record, kMethodDeflate, 2);
  put_le(record, dos_time_, 2);
  put_le(record, dos_date_, 2);
  put_le(record, entry.crc, 4);
  // The limit checks keep both sizes and the header offset below 4 GiB, so four bytes lose
  // nothing.
  put_le(record, entry.compressed_size, 4);
  put_le(record, entry.size, 4);
  put_le(record, entry.name.size(), 2);
  put_le(record, 0, 2);  // extra field size
  put_le(record, 0, 2);  // comment size
  put_le(record, 0, 2);  // disk
  put_le(record, 0, 2);  // internal attributes
  put_le(record, 0, 4);  // external attributes
  put_le(record, entry.header_offset, 4);
  record += entry.name;
  return record;
}

}  // namespace harvolin
