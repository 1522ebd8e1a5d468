#ifndef HARVOLIN_SAVING_STANDARD_DESCRIPTORS_H_
#define HARVOLIN_SAVING_STANDARD_DESCRIPTORS_H_

namespace harvolin {

/// Where the program starts, before anything opens a file or a connection:
/// gives each standard stream that was closed (started as `harvolin >&-`)
/// the null device. Otherwise the next file or socket opened, such as the
/// connection to the display, would take that stream's number, and the run's
/// lines and reports would be written into it. Throws std::runtime_error
/// when a closed stream cannot be given the null device. Nothing to do on
/// systems whose files are not numbered from the standard streams on.
void keep_standard_descriptors_taken();

}  // namespace harvolin

#endif  // HARVOLIN_SAVING_STANDARD_DESCRIPTORS_H_
