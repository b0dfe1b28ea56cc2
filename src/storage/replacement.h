// A file written anew and then put in place of the one at a path, all at once:
// a new file in the same folder, renamed over it once complete and durable, the
// folder then made durable too. It keeps the old file's permissions (and owner,
// where the process may set it). What exists and is not a regular file (a
// device, a FIFO) is written into directly, as a shell's > would. A link at
// the path: for the data file its target is replaced and the link stays; for
// an export the system follows it, and a regular file it leads to is
// truncated and written into, as > would. The data file replaced may be kept
// as a backup beside it (see keep_old).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "storage/file_primitives.h"

// What becomes of the data file replaced. as_backup: before the new file
// takes its place, the old one is made NAME.bak beside it (NAME its name, a
// link's target for a link), whatever had that name replaced and never
// followed: a second name of the old file, or a copy where the file system
// has no hard links, durable before the rename, so that whenever the new
// file is in place the backup is the old one. None when there is no file to
// replace; no for a file that the save itself just made, empty.
enum class keep_old { no, as_backup };

class replacement {
public:
    replacement() = default;
    ~replacement() { abandon(); }
    replacement(const replacement&) = delete;
    replacement& operator=(const replacement&) = delete;

    // The data file: a link at path is followed here, to replace its target.
    // held: this program's own handle of it, holding its lock.
    bool begin(const std::string& path, const native_file* held = nullptr, keep_old keep = keep_old::no);
    // An export: a link at path is followed by the system as it opens it.
    bool begin_output(const std::string& path);
    bool write(std::string_view bytes);
    bool write_failed() const { return write_failed_; }
    // held: this program's own handle of the file replaced (the locked data
    // file); where the system cannot rename over an open file it is closed
    // first, and the rename then fails if any other program has it open.
    bool commit(native_file* held = nullptr);
    // Closes the new file and removes it; the file at the path stays as it
    // was, unless it was being written into directly.
    void abandon();

private:
    bool begin_new_file(const std::string& folder, const native_file* held);
    bool open_to_write_into(const std::string& path, bool link);
    bool close_written_into(native_file file);
    bool take_attributes();

    native_file file_ = no_file;
    std::string temporary_;  // empty when written directly
    bool in_place_ = false;  // a regular file written directly, through a link
    std::string target_;
    file_identity old_;  // the file replaced, when there is one
    bool old_exists_ = false;
    bool keep_backup_ = false;
    bool write_failed_ = false;
};

enum class replace_outcome { replaced, failed, content_failed };

// Writes the file at path anew with what fill writes into the replacement: on
// replaced the new file is in place and durable; otherwise the file at path is
// as it was. failed: the replacement failed, and the system's last error says
// why (also when a write of fill's failed); content_failed: fill returned
// false, having said why itself.
replace_outcome replace_file(const std::string& path, const std::function<bool(replacement&)>& fill,
                             native_file* held = nullptr, keep_old keep = keep_old::no);

// The same for an export's OUT (begin_output). replaced also when OUT was
// written into directly; then a failure may leave it part written, as > would.
replace_outcome replace_output(const std::string& path, const std::function<bool(replacement&)>& fill);

// Whether path is a link made in a shared sticky folder (as /tmp) by someone
// who is neither this user nor the folder's owner: the link the system's own
// protection of such folders (Linux's fs.protected_symlinks) will not follow.
// Checked here too, so that it holds also where that protection is off.
bool is_planted_link(const std::string& path);
