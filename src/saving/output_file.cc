#include "saving/output_file.h"

#include <stdexcept>

namespace harvolin {

void OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (failed_) throw std::logic_error("Cannot write to a file whose writing has failed");
  try {
    write_bytes_at(offset, bytes);
  } catch (const std::runtime_error& error) {
    fail(error.what());
  }
}

void OutputFile::fail(std::string_view reason) {
  failed_ = true;
  throw std::runtime_error(failure_for(reason));
}

}  // namespace harvolin
