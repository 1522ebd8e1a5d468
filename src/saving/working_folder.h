#ifndef HARVOLIN_SAVING_WORKING_FOLDER_H_
#define HARVOLIN_SAVING_WORKING_FOLDER_H_

#include <filesystem>
#include <optional>

namespace harvolin {

/// The process's working folder from the root, also when it has been
/// removed meanwhile (then as it was named when it went); nothing where the
/// system cannot tell. One per system.
std::optional<std::filesystem::path> working_folder();

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_WORKING_FOLDER_H_
