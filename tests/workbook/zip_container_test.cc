/*
 * Writes archives through ZipContainer and reads them back with libzip, so that an independent
 * reader judges the format. The round-trip tests give one list of EntryData to write_archive,
 * which cuts the data into pieces of random size, and then to expect_archive, which compares
 * names, data, CRCs, sizes and times. Other tests drive a container directly to see size limits,
 * failed writes and calls out of order; the order it accepts is begin_entry, write, end_entry,
 * then finish. Writer and reader meet at the relative path kPath, and each test sets up its
 * ScratchDirectory first.
 */
#include "workbook/zip_container.h"

#include <fcntl.h>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/scratch_output_file.h"

namespace harvolin {
namespace {

using test::ScratchDirectory;
using test::ScratchOutputFile;

const std::filesystem::path kPath = "archive.zip";
const LocalTime kModified{2026, 3, 14, 15, 9, 26};
// As a std::string it makes the comparisons with what() compare text, not pointers.
const std::string kLimitMessage = "The workbook would pass the 4 GiB limit of its file format";

/// An entry to write: its name and data, handed over in pieces of 1 to
/// `max_piece` bytes.
struct EntryData {
  std::string name;
  std::string data;
  // Must be at least 1: it is the upper bound of a draw that starts at 1, and the step of a loop
  // in the failed write test.
  std::size_t max_piece = 1;
};

/// `size` bytes of `engine`'s drawing: random bytes where `random`, else
/// text with many repeats, as a sheet has.
std::string sample_bytes(std::mt19937_64& engine, std::size_t size, bool random) {
  std::string bytes;
  bytes.reserve(size);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> digit(0, 9);
  while (bytes.size() < size) {
    if (random) {
      bytes += static_cast<char>(byte(engine));
    } else {
      // The length so far numbers the cell, so the repeats are close but not identical: the first
      // round writes B0 and adds 22 bytes, the second writes B22.
      bytes += "<c r=\"B" + std::to_string(bytes.size() % 100000) + "\"><v>";
      bytes += static_cast<char>('0' + digit(engine));
      bytes += "</v></c>";
    }
  }
  // A text round adds a whole cell and can overshoot, so the last cell may be cut in the middle.
  bytes.resize(size);
  return bytes;
}

/// Writes `entries` to `zip`, each in pieces drawn by `engine`, and finishes.
void write_entries(ZipContainer& zip, const std::vector<EntryData>& entries,
                   std::mt19937_64& engine) {
  for (const EntryData& entry : entries) {
    zip.begin_entry(entry.name);
    std::uniform_int_distribution<std::size_t> piece(1, entry.max_piece);
    // Empty data skips the loop, so such an entry is begun and ended without a single write().
    for (std::size_t at = 0; at < entry.data.size();) {
      // The draw may exceed what is left; the smaller value makes the last piece end exactly at
      // the end of the data.
      const std::size_t size = std::min(piece(engine), entry.data.size() - at);
      zip.write(std::string_view(entry.data).substr(at, size));
      at += size;
    }
    zip.end_entry();
  }
  zip.finish();
}

/// Writes kPath as an archive of `entries` at `level`.
void write_archive(const std::vector<EntryData>& entries, int level,
                   const LocalTime& modified = kModified) {
  // A fixed seed cuts the same entries at the same places on each call.
  std::mt19937_64 engine(7);
  ScratchOutputFile file(kPath);
  ZipContainer zip(file, level, modified);
  write_entries(zip, entries, engine);
}

struct ArchiveCloser {
  // Discarding closes the archive without writing anything back, which suits a read-only check and
  // cannot fail as zip_close() can.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

/// kPath opened by libzip, which first checks that every local header agrees
/// with its central directory entry.
Archive open_checked() {
  int error = 0;
  Archive archive(zip_open(kPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) throw std::runtime_error("libzip refuses the archive: error " +
                                         std::to_string(error));
  return archive;
}

/// What libzip reads of one entry.
struct ReadEntry {
  zip_stat_t stat{};  ///< its name points into the closed archive: use `name`
  std::string name;
  std::string data;
};

/// Every entry of kPath in the archive's order, read through libzip, which
/// also checks each entry's CRC as it reads it to the end.
std::vector<ReadEntry> read_archive() {
  const Archive archive = open_checked();
  std::vector<ReadEntry> entries;
  for (zip_int64_t index = 0; index < zip_get_num_entries(archive.get(), 0); ++index) {
    ReadEntry entry;
    zip_stat_init(&entry.stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &entry.stat) != 0) {
      throw std::runtime_error("Cannot stat an entry");
    }
    entry.name = entry.stat.name;
    zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) throw std::runtime_error("Cannot open " + std::string(entry.stat.name));
    entry.data.resize(entry.stat.size);
    zip_int64_t got = 0;
    // With no data to read, got stays 0, which equals the size compared below.
    if (!entry.data.empty()) got = zip_fread(file, entry.data.data(), entry.data.size());
    char beyond = 0;
    // Returns 0 at a proper end, 1 if the entry is longer than its stated size and -1 on an error,
    // so one test for nonzero covers both faults.
    const zip_int64_t more = zip_fread(file, &beyond, 1);  // ends the entry: checks its CRC
    // Closed before the result is judged, so that the throw below leaves no entry open.
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(entry.data.size()) || more != 0) {
      throw std::runtime_error("Cannot read " + std::string(entry.stat.name) + " whole");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::uint32_t crc_of(const std::string& data) {
  // Starts from 0, zlib's initial CRC value, which is also the result for empty data.
  return static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

/// Checks that kPath holds exactly `entries`, deflated, with their CRCs,
/// sizes and the time `modified` (to the even second below).
void expect_archive(const std::vector<EntryData>& entries, const LocalTime& modified = kModified) {
  const std::vector<ReadEntry> read = read_archive();
  // Must stop here on a mismatch, because the loop indexes both lists by the same i. It leaves
  // this function only; the calling test goes on.
  ASSERT_EQ(read.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    const zip_stat_t& stat = read[i].stat;
    EXPECT_EQ(read[i].name, entries[i].name);
    // Comparing to a bool keeps megabytes of data out of the failure message.
    EXPECT_TRUE(read[i].data == entries[i].data) << "the data differs";
    EXPECT_EQ(stat.size, entries[i].data.size());
    EXPECT_EQ(stat.crc, crc_of(entries[i].data));
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    EXPECT_GT(stat.comp_size, 0u) << "deflate ends even empty data with a block";
    tm local{};
    // ZIP stores local time without a zone and libzip turns it into a time_t in the local zone, so
    // converting back in the same zone restores the stored fields.
    ASSERT_NE(::localtime_r(&stat.mtime, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, modified.year);
    EXPECT_EQ(local.tm_mon + 1, modified.month);
    EXPECT_EQ(local.tm_mday, modified.day);
    EXPECT_EQ(local.tm_hour, modified.hour);
    EXPECT_EQ(local.tm_min, modified.minute);
    // ZIP counts seconds in steps of two: 59 / 2 * 2 gives 58, while 26 stays 26.
    EXPECT_EQ(local.tm_sec, modified.second / 2 * 2);
  }
}

TEST(ZipContainerTest, EntriesReadBackWithTheirNamesDataCrcsAndSizes) {
  ScratchDirectory scratch;
  // The samples draw from this engine in list order, so adding or moving one changes the data of
  // those after it.
  std::mt19937_64 engine(20260314);
  const std::vector<EntryData> entries = {
      {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>", 1000},
      {"empty", "", 1},
      {"xl/worksheets/sheet1.xml", sample_bytes(engine, 3'000'000, false), 200'000},
      {"random/noise.bin", sample_bytes(engine, 1'500'000, true), 300'000},
      {"one byte at a time", sample_bytes(engine, 5'000, false), 1},
      {"last", "x", 1},
  };
  for (const int level : {0, 1, 6, 9}) {
    SCOPED_TRACE(level);
    write_archive(entries, level);
    expect_archive(entries);
    if (level == 0) {
      // Stored blocks: bigger than their data, which spans many buffers.
      EXPECT_GT(std::filesystem::file_size(kPath), 4 * ZipContainer::kHeldCapacity);
    }
  }
  // Compression works: the repetitive part shrinks a lot at level 9.
  const std::vector<ReadEntry> read = read_archive();
  // Index 2 is the sheet, and the file still holds the archive of the loop's last level, 9. The
  // sheet's 3,000,000 bytes must shrink to less than 600,000.
  EXPECT_LT(read[2].stat.comp_size * 5, read[2].stat.size);
}

TEST(ZipContainerTest, EntriesKeepTheirTimeStampWithinWhatZipHolds) {
  ScratchDirectory scratch;
  const struct {
    LocalTime given;
    LocalTime kept;
  } cases[] = {
      {{2026, 3, 14, 15, 9, 26}, {2026, 3, 14, 15, 9, 26}},
      {{1980, 1, 1, 0, 0, 0}, {1980, 1, 1, 0, 0, 0}},
      {{2107, 12, 31, 23, 59, 59}, {2107, 12, 31, 23, 59, 58}},
      {{2001, 2, 28, 12, 30, 1}, {2001, 2, 28, 12, 30, 0}},
      {{1975, 6, 15, 8, 0, 0}, {1980, 6, 15, 8, 0, 0}},  // before 1980: its earliest year
      {{2150, 6, 15, 8, 0, 0}, {2107, 6, 15, 8, 0, 0}},  // after 2107: its last year
  };
  // One entry with data and one without, so the stamp is checked in both kinds.
  const std::vector<EntryData> entries = {{"a.xml", "<a/>", 4}, {"b.xml", "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.year);
    write_archive(entries, 6, c.given);
    // Out of range, only the year moves: 15 June 1975 is kept as 15 June 1980, with its time of
    // day unchanged.
    expect_archive(entries, c.kept);
  }
}

TEST(ZipContainerTest, LocalHeaderCompletedInTheFileOrInMemoryOrAcrossBoth) {
  // The second entry's header lands just before, across and just after the
  // end of the first buffer written: its CRC and sizes are then completed in
  // the file, in both places, or in memory.
  ScratchDirectory scratch;
  std::mt19937_64 engine(99);
  const std::string noise = sample_bytes(engine, ZipContainer::kHeldCapacity, true);
  // A local header takes 30 bytes plus its name, so "p" puts 31 bytes before its data. Leaving out
  // any extra field and deflate's own overhead, the second header then starts from 89 bytes before
  // the buffer's end to 11 bytes after it, moving one byte per round.
  for (std::size_t size = ZipContainer::kHeldCapacity - 120;
       size <= ZipContainer::kHeldCapacity - 20; ++size) {
    SCOPED_TRACE(size);
    const std::vector<EntryData> entries = {{"p", noise.substr(0, size), size},
                                            {"next", "after the first buffer", 64}};
    write_archive(entries, 0);
    expect_archive(entries);
    // Neighbouring sizes tend to fail alike, so the first failing one ends the loop instead of
    // repeating its report up to 101 times.
    if (testing::Test::HasFailure()) break;
  }
}

/// The archive the size limit cases write: enough to span several buffers.
std::vector<EntryData> limit_entries() {
  // The engine is local and its seed fixed, so each call returns the same entries.
  std::mt19937_64 engine(4);
  return {{"a", "small", 5},
          {"big", sample_bytes(engine, 3 * ZipContainer::kHeldCapacity, true), 100'000},
          {"z", "end", 3}};
}

TEST(ZipContainerTest, ArchivePassingTheSizeLimitIsRefusedAndNotWritten) {
  ScratchDirectory scratch;
  const std::vector<EntryData> entries = limit_entries();
  // Level 0 keeps the archive larger than its data, and this unlimited run supplies the exact size
  // and bytes the limits are measured against.
  write_archive(entries, 0);
  const std::uint64_t whole = std::filesystem::file_size(kPath);
  const std::string written = test::file_content(kPath);

  // The limit is inclusive: an archive of exactly `whole` bytes fits, and one byte less refuses
  // it. The smaller limits run out at earlier points of the archive.
  const std::uint64_t limits[] = {whole, whole - 1, whole - 30, whole / 2,
                                  ZipContainer::kHeldCapacity, 100};
  for (const std::uint64_t limit : limits) {
    SCOPED_TRACE(limit);
    // The same seed as in write_archive, so the pieces are cut alike and the result can be
    // compared byte for byte with `written`.
    std::mt19937_64 engine(7);
    ScratchOutputFile file(kPath);
    ZipContainer zip(file, 0, kModified, limit);
    if (limit >= whole) {
      write_entries(zip, entries, engine);
      EXPECT_EQ(test::file_content(kPath), written);
      continue;
    }
    try {
      // The refusal may come from any call in here, finish() included. A logic_error would not be
      // caught below and would fail the test.
      write_entries(zip, entries, engine);
      ADD_FAILURE() << "an archive of " << whole << " bytes went into " << limit;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), kLimitMessage);
    }
    EXPECT_LE(file.size(), limit);
    EXPECT_TRUE(file.failed()) << "the refusal was not the file's, which words it";
    EXPECT_THROW(zip.finish(), std::logic_error) << "the archive goes on after the failure";
  }
}

TEST(ZipContainerTest, EntryPassingTheSizeLimitUncompressedIsRefused) {
  // Zeros deflate to almost nothing: the data's own size is what passes.
  ScratchDirectory scratch;
  constexpr std::uint64_t kLimit = 100'000;
  const struct {
    std::size_t zeros;
    // The bound itself is allowed: 100,000 zeros pass and 100,001 do not.
    bool fits;
  } cases[] = {{kLimit, true}, {kLimit + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zeros);
    const std::vector<EntryData> entries = {{"zeros", std::string(c.zeros, '\0'), 30'000}};
    std::mt19937_64 engine(7);
    ScratchOutputFile file(kPath);
    ZipContainer zip(file, 9, kModified, kLimit);
    if (c.fits) {
      write_entries(zip, entries, engine);
      expect_archive(entries);
    } else {
      try {
        write_entries(zip, entries, engine);
        ADD_FAILURE() << "an entry of " << c.zeros << " bytes was taken";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), kLimitMessage);
      }
    }
  }
}

TEST(ZipContainerTest, FailedWriteGivesTheSystemsReasonAndEndsTheArchive) {
  ScratchDirectory scratch;
  // Has to exist before it is opened, as O_RDONLY does not create a file.
  test::write_file("read_only", "");
  std::mt19937_64 engine(11);
  const std::string noise = sample_bytes(engine, 2 * ZipContainer::kHeldCapacity, true);
  const struct {
    const char* path;
    int flags;
    std::string reason;
  } files[] = {
      {"/dev/full", O_WRONLY, "No space left on device"},
      {"read_only", O_RDONLY, "Bad file descriptor"},
  };
  const struct {
    const char* when;
    std::vector<EntryData> entries;
  } moments[] = {
      {"held in memory until finish()", {{"small", "a few bytes", 5}}},
      {"while the data streams", {{"noise", noise, 50'000}}},
  };
  for (const auto& f : files) {
    for (const auto& m : moments) {
      SCOPED_TRACE(std::string(f.path) + ", " + m.when);
      ScratchOutputFile file(f.path, f.flags);
      ZipContainer zip(file, 0, kModified);
      std::string reason;
      // Set just while an entry's data is being written, so after the catch it tells whether
      // write() failed or a later call did.
      bool in_entry = false;
      try {
        for (const EntryData& entry : m.entries) {
          zip.begin_entry(entry.name);
          in_entry = true;
          for (std::size_t at = 0; at < entry.data.size(); at += entry.max_piece) {
            // substr() stops at the end of the data, so the last piece may be shorter than
            // max_piece.
            zip.write(std::string_view(entry.data).substr(at, entry.max_piece));
          }
          in_entry = false;
          zip.end_entry();
        }
        zip.finish();
      } catch (const std::runtime_error& error) {
        reason = error.what();
      }
      // If nothing was thrown, reason is still empty and this check fails.
      EXPECT_EQ(reason, f.reason);
      EXPECT_EQ(in_entry, std::string(m.when) == "while the data streams");
      EXPECT_THROW(zip.begin_entry("more"), std::logic_error);
      EXPECT_THROW(zip.finish(), std::logic_error);
      // F_GETFD returns -1 on a closed descriptor, so this shows that the file still owns an open
      // one after the failure.
      EXPECT_NE(::fcntl(file.fd(), F_GETFD), -1) << "the archive closed the file";
    }
  }
}

TEST(ZipContainerTest, UnfinishedArchiveWritesNothingMore) {
  ScratchDirectory scratch;
  ScratchOutputFile file(kPath);
  std::mt19937_64 engine(5);
  const std::string noise = sample_bytes(engine, 2 * ZipContainer::kHeldCapacity, true);
  std::uint64_t size = 0;
  {
    // The inner scope destroys the container, unfinished, while the file is still open to be
    // measured.
    ZipContainer zip(file, 0, kModified);
    zip.begin_entry("a");
    zip.write("held");
    zip.end_entry();
    EXPECT_EQ(file.size(), 0u) << "small entries went to the file one by one";
    zip.begin_entry("noise");
    zip.write(noise);
    size = file.size();
    // Proves that part of the archive had reached the file, so the last check is about a
    // half-written archive and not an empty one.
    EXPECT_GT(size, 0u);
  }
  EXPECT_EQ(file.size(), size);
}

TEST(ZipContainerTest, MisuseThrowsLogicErrorAndBadArgumentsInvalidArgument) {
  ScratchDirectory scratch;
  ScratchOutputFile file(kPath);
  using Z = ZipContainer;
  const struct {
    const char* what;
    std::function<void(Z&)> start;
    std::function<void(Z&)> misuse;
  } cases[] = {
      {"write outside an entry", [](Z&) {}, [](Z& z) { z.write("x"); }},
      {"end of no entry", [](Z&) {}, [](Z& z) { z.end_entry(); }},
      {"entry inside an entry", [](Z& z) { z.begin_entry("a"); }, [](Z& z) { z.begin_entry("b"); }},
      {"finish inside an entry", [](Z& z) { z.begin_entry("a"); }, [](Z& z) { z.finish(); }},
      {"entry after finish", [](Z& z) { z.finish(); }, [](Z& z) { z.begin_entry("a"); }},
      {"finish twice", [](Z& z) { z.finish(); }, [](Z& z) { z.finish(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZipContainer zip(file, 6, kModified);
    // Runs outside EXPECT_THROW, so an exception while reaching the starting state fails the test
    // instead of passing for the misuse.
    c.start(zip);
    EXPECT_THROW(c.misuse(zip), std::logic_error);
  }
  for (const int level : {-1, 10}) {
    EXPECT_THROW(ZipContainer(file, level, kModified), std::invalid_argument) << level;
  }
  ZipContainer zip(file, 6, kModified);
  EXPECT_THROW(zip.begin_entry(""), std::invalid_argument);
  // ZIP keeps a name's length in 16 bits, so 65,535 bytes is the longest name. The success on the
  // next line also shows that a refused name leaves no entry open, since a second begin_entry
  // would throw.
  EXPECT_THROW(zip.begin_entry(std::string(65536, 'n')), std::invalid_argument);
  EXPECT_NO_THROW(zip.begin_entry(std::string(65535, 'n')));
}

}  // namespace
}  // namespace harvolin
