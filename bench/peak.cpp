// Runs a command with its standard input and output on /dev/null and prints
// its peak resident size, as getrusage(RUSAGE_CHILDREN) reports it, and its
// status:
//
//   stackleaf_peak COMMAND [ARG]...   ->  "maxrss_kb N status S"
//
// The kernel counts a child's peak from the memory it was started in (the
// parent's, until the exec), so the figure is never below the parent's own
// size: this program stays as small as a process can, where the benchmark
// program that needs the figure does not.
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: stackleaf_peak COMMAND [ARG]...\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    if (posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "stackleaf_peak: cannot run %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("maxrss_kb %ld status %d\n", usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
