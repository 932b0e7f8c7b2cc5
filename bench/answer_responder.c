/* The least a scale in answer mode can do, for comparing reply latency: it opens a serial
 * device (here a pseudo-terminal) raw and, whenever the bytes received since its last reply
 * end with the query, writes the reply, with plain read() and write().
 *
 * Usage: answer_responder DEVICE QUERY REPLY (the bytes as given, no escapes) */

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { HeardSize = 4096 };

static int OpenRaw(const char *path)
{
    const int descriptor = open(path, O_RDWR | O_NOCTTY);
    struct termios tio;
    if (descriptor < 0 || tcgetattr(descriptor, &tio) != 0)
        return -1;
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(descriptor, TCSANOW, &tio) == 0 ? descriptor : -1;
}

static int EndsWith(const char *heard, size_t size, const char *query, size_t length)
{
    return size >= length && memcmp(heard + size - length, query, length) == 0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "Usage: answer_responder DEVICE QUERY REPLY\n");
        return 2;
    }
    const int descriptor = OpenRaw(argv[1]);
    if (descriptor < 0) {
        perror(argv[1]);
        return 1;
    }
    const char *query = argv[2];
    const size_t queryLength = strlen(query);
    const size_t replyLength = strlen(argv[3]);
    char heard[HeardSize];
    size_t size = 0;
    for (;;) {
        if (size == sizeof heard)
            size = 0; /* noise: start over */
        const ssize_t got = read(descriptor, heard + size, sizeof heard - size);
        if (got <= 0)
            return 0;
        size += (size_t)got;
        if (EndsWith(heard, size, query, queryLength)) {
            size = 0;
            if (write(descriptor, argv[3], replyLength) != (ssize_t)replyLength)
                return 1;
        }
    }
}
