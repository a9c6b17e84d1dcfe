/* Wall time of a run as a user feels it, from spawn to reap, for a program
   and a comparison taking turns.

   pair PAIRS OUTPUT PROGRAM COMPARISON runs the two in PAIRS pairs, the
   program first in one pair and the comparison first in the next, so that
   the machine's changing load falls on both alike. Each run gets standard
   input /dev/null, standard output the file OUTPUT (emptied before the run,
   outside its time) and the timer's own environment; it is timed from just
   before posix_spawn to just after waitpid. Ten pairs run first, not
   counted, so that the page cache holds both programs. A run must exit as
   the first run of the same program did. Prints the program's median and
   the comparison's, in microseconds. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static const char *output;

/* One run of PATH, in microseconds; its wait status goes to *STATUS. */
static double timed_run(const char *path, int *status) {
    int out = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in  = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) {
        perror(output);
        exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    char *argv[] = {(char *)path, NULL};
    struct timespec start, end;
    pid_t pid;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int failed = posix_spawn(&pid, path, &actions, NULL, argv, environ);
    if (failed == 0)
        waitpid(pid, status, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    close(in);
    if (failed != 0) {
        fprintf(stderr, "pair: cannot run %s\n", path);
        exit(2);
    }
    return (double)(end.tv_sec - start.tv_sec) * 1e6 + (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int ascending(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *times, long n) {
    qsort(times, (size_t)n, sizeof *times, ascending);
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

int main(int argc, char **argv) {
    long pairs = argc == 5 ? strtol(argv[1], NULL, 10) : 0;
    if (pairs < 1) {
        fprintf(stderr, "usage: pair PAIRS OUTPUT PROGRAM COMPARISON\n");
        return 2;
    }
    output              = argv[2];
    const char *path[2] = {argv[3], argv[4]};
    double *times[2]    = {malloc((size_t)pairs * sizeof(double)),
                           malloc((size_t)pairs * sizeof(double))};
    int first_status[2];
    if (!times[0] || !times[1])
        return 2;
    for (int which = 0; which < 2; ++which)
        timed_run(path[which], &first_status[which]);
    for (long i = -10; i < pairs; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            int which = (int)((i + 10 + turn) % 2), status;
            double us = timed_run(path[which], &status);
            if (status != first_status[which]) {
                fprintf(stderr, "pair: %s exited with status %d, first with %d\n", path[which],
                        status, first_status[which]);
                return 1;
            }
            if (i >= 0)
                times[which][i] = us;
        }
    }
    printf("%.1f %.1f\n", median(times[0], pairs), median(times[1], pairs));
    return 0;
}
