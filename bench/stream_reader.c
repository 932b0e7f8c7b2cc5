/* The least a program can do with a continuous stream, for comparing CPU: it opens a serial
 * device (here a pseudo-terminal) raw and takes whatever arrives with one poll() and one read()
 * for each chunk, as an event loop does, until it is ended.
 *
 * Usage: stream_reader DEVICE */

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

static int OpenRaw(const char *path)
{
    const int descriptor = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios tio;
    if (descriptor < 0 || tcgetattr(descriptor, &tio) != 0)
        return -1;
    cfmakeraw(&tio);
    return tcsetattr(descriptor, TCSANOW, &tio) == 0 ? descriptor : -1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: stream_reader DEVICE\n");
        return 2;
    }
    const int descriptor = OpenRaw(argv[1]);
    if (descriptor < 0) {
        perror(argv[1]);
        return 1;
    }
    char chunk[4096];
    for (;;) {
        struct pollfd line = {descriptor, POLLIN, 0};
        if (poll(&line, 1, -1) < 0 || (line.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return 0;
        if (read(descriptor, chunk, sizeof chunk) < 0)
            return 1;
    }
}
