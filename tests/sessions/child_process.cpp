/*
 * Runs the tested program once in a given directory, feeds it the session's input and gathers both
 * outputs and the exit status. run_program drives the steps: start_program forks with three pipes,
 * exchange moves bytes both ways in one poll loop under a deadline, and then the pipes are closed
 * and the child is waited for. The pipe ends kept by the parent live in child_process, where -1
 * marks a closed one.
 */
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "tested_program.h"

namespace scripted {

namespace {

// The monotonic clock keeps the deadline right when the wall clock is set during a run.
double seconds_now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The runner if any, the program and the session's arguments.
std::vector<std::string> command_line(const session& script)
{
    std::vector<std::string> words = program_command;
    for (const std::string& word : script.arguments) words.push_back(platform_text(word, script));
    return words;
}

// Runs in the forked child and leaves only by execv or _exit. _exit skips the exit handlers and
// buffered output copied from the parent, which would otherwise take effect twice.
[[noreturn]] void run_child(const std::string& dir, const session& script, const std::vector<std::string>& words,
                            int in, int out, int err)
{
    // Comes before the open below, so that a relative output_to is looked up in dir.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("LC_ALL", program_locale(script).c_str(), 1);
    if (script.file_size_limit > 0) {
        rlimit limit{};
        // Lowering the hard limit too keeps an unprivileged program from raising it again.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(script.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    dup2(in, 0);
    dup2(script.output_to.empty() ? out : open(script.output_to.c_str(), O_WRONLY), 1);
    dup2(err, 2);
    std::vector<char*> argv;
    // execv wants mutable pointers and a null at the end; words must stay unchanged while argv
    // points into it.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure, and does not search PATH, so the first word has to be a path.
    execv(argv[0], argv.data());
    _exit(127);
}

// A started program and our ends of its pipes (-1 once closed).
struct child_process {
    pid_t pid = -1;
    int to_child = -1;
    int from_child[2] = {-1, -1};  // standard output, standard error
};

child_process start_program(const std::string& dir, const session& script)
{
    std::vector<std::string> words = command_line(script);  // before the fork: it may throw
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    child_process child;
    child.pid = fork();
    if (child.pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child.pid == 0) {
        // If the child kept this end of its own input pipe, it would never see the end of its
        // input.
        close(in[1]);
        close(out[0]);
        close(err[0]);
        run_child(dir, script, words, in[0], out[1], err[1]);
    }
    // The parent drops the child's ends; while it held the writing ends, reading the outputs would
    // never reach their end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // POLLOUT promises only some room. A blocking write of long input could wait for a program
    // that itself waits for its full output pipe to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    child.to_child = in[1];
    child.from_child[0] = out[0];
    child.from_child[1] = err[0];
    return child;
}

// Resetting fd makes a second call harmless, and poll skips negative descriptors, so closed pipes
// can stay in its list.
void close_pipe(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// Types the input and gathers both outputs until the program closes them; gives
// up after a while so that a program that hangs fails the test instead of
// stopping the suite.
void exchange(child_process& child, const std::string& input, run_result& result)
{
    std::size_t sent = 0;
    if (input.empty()) close_pipe(child.to_child);
    std::string* sinks[2] = {&result.out, &result.err};
    const double deadline = seconds_now() + 60;
    while (child.from_child[0] >= 0 || child.from_child[1] >= 0) {
        double left = deadline - seconds_now();
        if (left <= 0) {
            result.timed_out = true;
            // Only killed here; run_program still waits for it, and the status then becomes 128 +
            // 9 = 137.
            kill(child.pid, SIGKILL);
            return;
        }
        pollfd watched[3] = {
            {child.from_child[0], POLLIN, 0}, {child.from_child[1], POLLIN, 0}, {child.to_child, POLLOUT, 0}};
        // The extra millisecond rounds up, so that a remainder of 0.4 ms does not become a wait of
        // zero and a busy loop.
        poll(watched, 3, static_cast<int>(left * 1000) + 1);
        for (int i = 0; i < 2; ++i) {
            // Any event counts, a hang-up included: the read then returns what is left, or 0 at
            // the end, which closes the pipe.
            if (watched[i].revents == 0) continue;
            char chunk[65536];
            ssize_t got = read(child.from_child[i], chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                close_pipe(child.from_child[i]);
            }
        }
        if (child.to_child >= 0 && watched[2].revents != 0) {
            ssize_t put = write(child.to_child, input.data() + sent, input.size() - sent);
            if (put > 0) sent += static_cast<std::size_t>(put);
            // Closing after the last byte is how the program learns that its input has ended.
            if (put < 0 || sent == input.size()) close_pipe(child.to_child);
        }
    }
}

}  // namespace

run_result run_program(const std::string& dir, const session& script)
{
    child_process child = start_program(dir, script);
    run_result result;
    exchange(child, script.input, result);
    // Closed before the wait, because a program that shut its outputs but still reads would
    // otherwise keep both sides waiting.
    for (int* fd : {&child.to_child, &child.from_child[0], &child.from_child[1]}) close_pipe(*fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace scripted
