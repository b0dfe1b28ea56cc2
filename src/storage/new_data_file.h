// A data file made where no file is yet: --edit's save as a new file.
#pragma once

#include <string>
#include <string_view>

enum class new_file_outcome { written, exists, failed };

// Makes the file at path (the platform's form) with the records: created
// exclusively, so that nothing of that name is opened or replaced (a link
// counts as existing and is not followed), written under its lock so that a
// reader never sees it half written, synced, and its folder synced. On
// failed the system's last error says why, and no file is left.
new_file_outcome write_new_data_file(const std::string& path, std::string_view records);
