// The rollback journal beside a data file. Before a save writes, it records
// there the length the data file had; once the save's records are on disk it
// removes the journal. A journal found by the next save means a save was cut
// short (a crash, a kill, a power loss): the data file goes back to that length.
#pragma once

#include <string>
#include <string_view>

#include "storage/data_file.h"

std::string journal_path(const std::string& data_path);

std::string journal_text(unsigned long long length);

// The length a journal records; false when it is not one this program wrote.
bool parse_journal(std::string_view text, unsigned long long& length);

// The journal at path, beside the open data file. It is trusted only when it
// is a regular file of its own (no link, no other name) owned by whoever owns
// the data file, where the file system knows owners: in a shared folder
// another user could plant one that cuts the data file short.
enum class journal_state { read, missing, untrusted, unreadable };
journal_state read_journal(const std::string& path, const open_file& data_file, std::string& text);

// Creates the journal, which must not exist, private to its owner, its bytes
// and its name durable when it returns true.
bool create_journal(const std::string& path, std::string_view text);

// Removes the journal so that its absence is durable. It is emptied first
// where it may be written: where a removal cannot be made durable, a journal
// that comes back after a power loss then undoes nothing.
bool remove_journal(const std::string& path);
