#include "tested_program.h"

#include <algorithm>

namespace scripted {

std::vector<std::string> program_command;
bool windows_program = false;

// The one place that says which sessions need what only POSIX systems have: a
// UTF-8 locale (a Windows program sees redirected streams as GBK bytes), a
// file-size limit, a device to write to, a FIFO, and a journal laid by the test,
// which names the data file by its inode, not as Windows numbers files.
bool needs_posix(const session& script)
{
    auto is_posix_only = [](const data_file& file) { return file.kind == file_kind::fifo || file.names_data_file; };
    auto has_posix_only = [&](const std::map<std::string, data_file>& files) {
        return std::any_of(files.begin(), files.end(), [&](const auto& named) { return is_posix_only(named.second); });
    };
    return !script.posix_only.empty() || script.utf8 || script.file_size_limit > 0 || !script.output_to.empty() ||
           is_posix_only(script.before) ||
           is_posix_only(script.after) || has_posix_only(script.others_before) || has_posix_only(script.others_after);
}

std::string platform_text(const std::string& text, const session& script)
{
    return scripted::encode(text, script.utf8 || windows_program, script.where);
}

std::string program_locale(const session& script)
{
    return windows_program && !script.arguments.empty() ? "C.UTF-8" : script.locale;
}

}  // namespace scripted
