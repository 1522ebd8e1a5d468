#ifndef HARVOLIN_WIN32_WINDOW_RESOURCE_IDS_H_
#define HARVOLIN_WIN32_WINDOW_RESOURCE_IDS_H_

// The ids of the executable's resources (harvolin.rc), shared by the resource
// compiler and the program; plain macros, as the resource compiler reads
// nothing else.

/// The program's icon; the lowest icon id, so it is also the .exe's icon.
#define HARVOLIN_ICON_ID 1

#endif  // HARVOLIN_WIN32_WINDOW_RESOURCE_IDS_H_
