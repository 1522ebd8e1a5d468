#include "saving/standard_descriptors.h"

namespace harvolin {

// Windows hands out handles, not the lowest free number: no file or
// connection can take the place of a standard stream.
void keep_standard_descriptors_taken() {}

}  // namespace harvolin
