// The rollback journal beside a data file. Before a save writes, it records
// there the length the data file had; once the save's records are on disk it
// removes the journal. A journal found by the next save means a save was cut
// short (a crash, a kill, a power loss): the data file goes back to that length.
#pragma once

#include <string>
#include <string_view>

std::string journal_path(const std::string& data_path);

std::string journal_text(unsigned long long length);

// The length a journal records; false when it is not one this program wrote.
bool parse_journal(std::string_view text, unsigned long long& length);
