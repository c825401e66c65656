// Opening a file by name only when it is a regular file.
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char *path, int flags, mode_t mode)
{
  // Without O_NONBLOCK the open itself would wait: for a writer of a pipe, for a device's line or medium.
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if ( fd < 0 )
    return -1;
  // The opened file is checked, not the name: nothing can be put in its place between the look and the open.
  struct stat st;
  int refused = 0;
  if ( fstat(fd, &st) != 0 )
    refused = errno;
  else if ( S_ISDIR(st.st_mode) )
    refused = EISDIR;
  else if ( !S_ISREG(st.st_mode) )
    refused = ENXIO;
  else if ( (flags & O_NONBLOCK) == 0 )
  {
    const int status = fcntl(fd, F_GETFL);
    if ( status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 )
      refused = errno;
  }
  if ( refused != 0 )
  {
    close(fd);
    errno = refused;
    return -1;
  }
  return fd;
}
