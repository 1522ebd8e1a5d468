/*
 * Runs one save through the system part that the opener supplies: the constructor opens it,
 * write_at() reaches it through write_bytes_at(), and commit() or discard() ends it. pending_
 * keeps that order, being set once the opening succeeds and cleared when the save ends. A
 * SaveRefusal from the system part leaves here as a SaveFailure naming the target, and its wording
 * depends on the route once the file is open.
 */
#include "saving/replacement_file.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "saving/positioned_write.h"
#include "saving/system_replacement.h"

namespace harvolin {
namespace {

/// `path` as UTF-8 on every system (path::string() is the ANSI code page on
/// Windows).
std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target)
    : ReplacementFile(std::move(target), open_system_replacement) {}

ReplacementFile::ReplacementFile(std::filesystem::path target, const SystemOpener& open)
    : target_(std::move(target)) {
  try {
    system_ = open(target_);
  } catch (const SaveRefusal& refusal) {
    // failure_for() cannot serve here: it asks system_ for the route, and a refused opening leaves
    // system_ null.
    throw SaveFailure({refusal.problem(), utf8_of(target_), refusal.what()},
                      failure_message(target_, refusal.what()));
  }
  pending_ = true;
}

ReplacementFile::~ReplacementFile() { discard(); }

NativeFile ReplacementFile::native_file() const { return system_->native_file(); }

ReplacementFile::Route ReplacementFile::route() const { return system_->route(); }

void ReplacementFile::commit() {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" has already been committed or discarded");
  }
  try {
    // Only a SaveRefusal is translated. Any other exception leaves pending_ set, and the new file
    // stays until discard() drops it.
    system_->flush_and_swap();
  } catch (const SaveRefusal& refusal) {
    fail_commit(refusal.problem(), refusal.what());
  }
  pending_ = false;
}

void ReplacementFile::discard() noexcept {
  // drop() is called whatever the state, also by the destructor after a commit or a failed one, so
  // it must bear repeated calls and leave a swapped-in target alone.
  pending_ = false;
  (void)system_->drop();
}

void ReplacementFile::write_bytes_at(std::uint64_t offset, std::string_view bytes) {
  if (!pending_) {
    throw std::logic_error("The replacement for \"" + target_.string() +
                           "\" is no longer written: it has been committed or discarded");
  }
  positioned_write(system_->native_file(), offset, bytes);
}

SaveFailure ReplacementFile::failure_for(SaveProblem problem, std::string_view reason) const {
  SaveFailure::Parts parts(problem, utf8_of(target_), std::string(reason));
  // The route alone decides this, even when the failure came before the first byte was written.
  parts.earlier_incomplete = system_->route() == Route::kInPlace;
  return SaveFailure(std::move(parts), failure_message(target_, reason, system_->route()));
}

void ReplacementFile::fail_commit(SaveProblem problem, std::string_view reason) {
  // Built before drop(), so that the wording rests on the route as it was while writing.
  SaveFailure failure = failure_for(problem, reason);
  pending_ = false;
  const std::optional<LeftFile> left = system_->drop();
  // Without a left file the failure goes out unchanged; otherwise its parts and message are
  // extended with the path the user has to remove.
  if (!left) throw failure;
  SaveFailure::Parts parts = failure.parts();
  parts.unfinished_file = left->path;
  throw SaveFailure(std::move(parts), std::string(failure.what()) + "; the unfinished file \"" +
                                          left->path + "\" could not be removed (" +
                                          left->reason + "): remove it yourself");
}

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason) {
  std::string message = "Cannot save \"";
  message += utf8_of(target);
  message += "\": ";
  message += reason;
  return message;
}

std::string ReplacementFile::failure_message(const std::filesystem::path& target,
                                             std::string_view reason, Route route) {
  std::string message = failure_message(target, reason);
  if (route != Route::kInPlace) return message;
  message += "; the earlier \"";
  message += utf8_of(target);
  message += "\" was already overwritten in place (its folder takes no new files) and is now "
             "incomplete";
  return message;
}

}  // namespace harvolin
