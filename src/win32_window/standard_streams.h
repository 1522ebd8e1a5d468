#ifndef HARVOLIN_WIN32_WINDOW_STANDARD_STREAMS_H_
#define HARVOLIN_WIN32_WINDOW_STANDARD_STREAMS_H_

namespace harvolin {

/// Gives the program's standard output and error a place to go, as a
/// console program has. The program is a GUI program, which Windows starts
/// without a console: a stream redirected to a file or a pipe is kept as it
/// is and gets the program's UTF-8 bytes unchanged; a stream that is not
/// redirected is connected to the console of the program that started it,
/// if it has one (a command prompt), whose output code page becomes UTF-8
/// until the program ends. Standard output is unit-buffered: each line of a
/// run reaches the file, pipe or console as soon as it is written.
void connect_standard_streams();

}  // namespace harvolin

#endif  // HARVOLIN_WIN32_WINDOW_STANDARD_STREAMS_H_
