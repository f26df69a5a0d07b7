/* The least any splitter that looks at the bytes has to do, for reference
 * beside the floors: reads the mailbox in blocks of 1 MiB, finds each line
 * that begins with "From ???@???" with memmem, and writes every message,
 * separator line included and line ends as they are, to a new file of its
 * own with one write per message and block. No line-end handling, no
 * sharing locks, no check beyond the system calls' results. With --sync the
 * file system that holds DIR is flushed with one syncfs at the end.
 *
 *   bare_split [--sync] MAILBOX DIR
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define BLOCK (1 << 20)
static const char kSeparator[] = "\nFrom ???@???";
#define SEPARATOR_SIZE (sizeof kSeparator - 1)

static char buffer[BLOCK + SEPARATOR_SIZE];
static const char* dir;
static int out = -1;
static long messages = 0;

static void fail(const char* what)
{
    perror(what);
    exit(1);
}

/* Bytes before the first separator have no file to go to. */
static void put(const char* bytes, size_t size)
{
    if (size > 0 && out >= 0 && write(out, bytes, size) != (ssize_t)size)
        fail("write");
}

static void nextFile(void)
{
    char name[4096];
    if (out >= 0 && close(out) != 0)
        fail("close");
    snprintf(name, sizeof name, "%s/_spamcop_%ld.scx", dir, ++messages);
    out = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        fail(name);
}

int main(int argc, char** argv)
{
    int sync = argc > 1 && strcmp(argv[1], "--sync") == 0;
    if (argc != 3 + sync) {
        fputs("usage: bare_split [--sync] MAILBOX DIR\n", stderr);
        return 2;
    }
    int in = open(argv[1 + sync], O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fail(argv[1 + sync]);
    dir = argv[2 + sync];

    /* The mailbox's first line is read as if a LF came before it. */
    buffer[0] = '\n';
    size_t have = 1;
    ssize_t got;
    while ((got = read(in, buffer + have, BLOCK)) > 0) {
        have += (size_t)got;
        size_t from = 0;
        const char* found;
        while ((found = memmem(buffer + from, have - from, kSeparator, SEPARATOR_SIZE)) != NULL) {
            size_t at = (size_t)(found - buffer);
            put(buffer + from, at + 1 - from);
            nextFile();
            from = at + 1;
        }
        /* Keep the last bytes, where a separator may begin. */
        size_t keep = have - from < SEPARATOR_SIZE - 1 ? have - from : SEPARATOR_SIZE - 1;
        put(buffer + from, have - keep - from);
        memmove(buffer, buffer + have - keep, keep);
        have = keep;
    }
    if (got < 0)
        fail("read");
    put(buffer, have);
    if (out >= 0 && close(out) != 0)
        fail("close");
    if (sync) {
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || syncfs(fd) != 0)
            fail(dir);
        close(fd);
    }
    printf("%ld\n", messages);
    return 0;
}
