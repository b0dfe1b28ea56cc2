// Runs a program on an input file and reports, over several runs, the best wall
// time of a whole run, the best time until its first output byte, the bytes it
// wrote to standard output and the median of its peak resident memory.
//
// Usage: measure RUNS INPUT PROGRAM
#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct run {
    double seconds = 0;
    double first_byte_seconds = -1;
    long long bytes = 0;
    long peak_kib = 0;
};

run run_once(const char* input, const char* program)
{
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    double start = now();
    pid_t child = fork();
    if (child == 0) {
        int in = open(input, O_RDONLY);
        if (in < 0) _exit(126);
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    run result;
    char chunk[65536];
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;) {
        if (result.first_byte_seconds < 0) result.first_byte_seconds = now() - start;
        result.bytes += got;
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.seconds = now() - start;
    result.peak_kib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the program failed\n");
        std::exit(1);
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: measure RUNS INPUT PROGRAM\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    run best = run_once(argv[2], argv[3]);
    std::vector<long> peaks = {best.peak_kib};
    for (int i = 1; i < runs; ++i) {
        run next = run_once(argv[2], argv[3]);
        if (next.seconds < best.seconds) best.seconds = next.seconds;
        if (next.first_byte_seconds < best.first_byte_seconds) best.first_byte_seconds = next.first_byte_seconds;
        peaks.push_back(next.peak_kib);
    }
    // The peak moves by a few hundred KiB from run to run (where the loader
    // puts things): the median is the figure to compare.
    std::sort(peaks.begin(), peaks.end());
    best.peak_kib = peaks[peaks.size() / 2];
    std::printf("seconds %.6f\nfirst_byte_seconds %.6f\nbytes %lld\npeak_kib %ld\n", best.seconds,
                best.first_byte_seconds, best.bytes, best.peak_kib);
    return 0;
}
