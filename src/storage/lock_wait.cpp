/*
 * Polls for the data file's lock and opens the file anew when its path has come to name another
 * one. Each round of open_locked runs the caller's open, then wait_for_lock with a fresh deadline,
 * then compares file and path. A timeout or failure ends the rounds at once.
 */
#include "storage/lock_wait.h"

#include <chrono>
#include <thread>

#include "console/console.h"

namespace {

constexpr const char* waiting_text = "数据文件正被另一个程序使用,等待中...";
constexpr std::chrono::milliseconds between_tries{20};

void tell_waiting(notice_to where)
{
    if (where == notice_to::errors) {
        write_error_line(waiting_text);
        return;
    }
    write_line(waiting_text);
    // Sent out now, as the wait that follows may last the full 30 seconds.
    flush_output();
}

}  // namespace

locked_open open_locked(const std::string& path, open_file& file,
                        const std::function<open_outcome(open_file&)>& open, bool exclusive, notice_to where)
{
    for (int round = 0; round < reopen_rounds; ++round) {
        open_outcome opened = open(file);
        if (opened != open_outcome::opened) return locked_open{locking::not_opened, opened};
        lock_wait waited = wait_for_lock(file, exclusive, where);
        // Compared only once the lock is held: a rename during the wait would leave the lock on a
        // file the path no longer names.
        if (waited == lock_wait::taken && still_named_by(file, path)) return {};
        kept_error failure;
        close_file(file);
        if (waited == lock_wait::timed_out) return locked_open{locking::timed_out, opened};
        if (waited == lock_wait::failed) return locked_open{locking::failed, opened};
    }
    return locked_open{locking::replaced_too_often, open_outcome::opened};
}

lock_wait wait_for_lock(const open_file& file, bool exclusive, notice_to where)
{
    lock_attempt attempt = try_lock(file, exclusive);
    if (attempt != lock_attempt::busy) return attempt == lock_attempt::taken ? lock_wait::taken : lock_wait::failed;
    tell_waiting(where);
    // Pauses of 20 ms allow at most 1500 tries in 30 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lock_wait_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(between_tries);
        attempt = try_lock(file, exclusive);
        if (attempt != lock_attempt::busy) return attempt == lock_attempt::taken ? lock_wait::taken : lock_wait::failed;
    }
    return lock_wait::timed_out;
}
