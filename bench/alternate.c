/* SPDX-License-Identifier: MIT */
/* qvkconv against the floor program, one run of each in turn, so that a
 * shared machine's slow and fast stretches fall on both alike (hyperfine
 * times all runs of one command, then all of the next). Prints the median
 * wall time of each and their ratio.
 *
 *   alternate RUNS QVKCONV FLOOR PIC.BMP PIC.QVK PIC.QVR
 *
 * Each run starts with PIC.QVK deleted and its output sent to /dev/null. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
extern char **environ;
static double run(char **argv, const char *out) {
    unlink(out);
    struct timespec a, b; pid_t pid; int st;
    posix_spawn_file_actions_t fa; posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
    clock_gettime(CLOCK_MONOTONIC, &a);
    posix_spawn(&pid, argv[0], &fa, NULL, argv, environ);
    waitpid(pid, &st, 0);
    clock_gettime(CLOCK_MONOTONIC, &b);
    posix_spawn_file_actions_destroy(&fa);
    return (b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3;
}
static int cmp(const void *x, const void *y) { double a = *(double*)x, b = *(double*)y; return a < b ? -1 : a > b; }
int main(int argc, char **argv) {
    if (argc != 7 || atoi(argv[1]) < 1) return 2;
    int n = atoi(argv[1]);
    char *q[] = {argv[2], argv[4], NULL};
    char *f[] = {argv[3], argv[4], argv[5], argv[6], NULL};
    double *tq = malloc(n * sizeof *tq), *tf = malloc(n * sizeof *tf);
    for (int i = 0; i < 20; ++i) /* warm-up */ { run(q, argv[5]); run(f, argv[5]); }
    for (int i = 0; i < n; ++i) {
        if (i % 2) { tq[i] = run(q, argv[5]); tf[i] = run(f, argv[5]); }
        else { tf[i] = run(f, argv[5]); tq[i] = run(q, argv[5]); }
    }
    qsort(tq, n, sizeof *tq, cmp); qsort(tf, n, sizeof *tf, cmp);
    printf("%s median qvkconv %.1f us, floor %.1f us, ratio %.3f\n", argv[4], tq[n/2], tf[n/2], tq[n/2] / tf[n/2]);
    return 0;
}
