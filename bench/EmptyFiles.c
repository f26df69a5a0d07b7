/* The floor for creating files: makes DIR/_spamcop_1.scx ... DIR/_spamcop_N.scx
 * empty, as fast as the system allows, and with --sync flushes the file system
 * that holds DIR to stable storage afterwards with one syncfs.
 *
 *   empty_files [--sync] DIR N
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int sync = argc > 1 && strcmp(argv[1], "--sync") == 0;
    if (argc != 3 + sync) {
        fputs("usage: empty_files [--sync] DIR N\n", stderr);
        return 2;
    }
    const char* dir = argv[1 + sync];
    long count = strtol(argv[2 + sync], NULL, 10);
    char name[4096];
    for (long n = 1; n <= count; ++n) {
        snprintf(name, sizeof name, "%s/_spamcop_%ld.scx", dir, n);
        int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || close(fd) != 0) {
            perror(name);
            return 1;
        }
    }
    if (sync) {
        int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || syncfs(fd) != 0) {
            perror(dir);
            return 1;
        }
        close(fd);
    }
    return 0;
}
