// Opening a file by name only when it is a regular file: the one way the program opens a file it reads by name.
#pragma once

#include <sys/types.h>

// Opens path as open(2) does with flags (and mode, when flags create the file), links followed, but only when it
// names a regular file. Nothing else is waited for or read: a pipe is opened without waiting for its other end and
// a device without waiting for it to be ready, and both are then refused, as are a socket and a folder. The
// descriptor answered is close-on-exec and blocks as usual (unless flags ask for O_NONBLOCK).
// Returns the descriptor, or -1 with errno: EISDIR for a folder, ENXIO for a pipe, a device or a socket, else the
// system's reason.
[[nodiscard]] int open_regular_file(const char *path, int flags, mode_t mode = 0);
