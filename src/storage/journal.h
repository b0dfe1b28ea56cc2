// The rollback journal beside a data file. Before a save writes, it records
// there the length the data file had and which file that is; once the save's
// records are on disk it removes the journal, or empties it where it may not
// remove it (another user's, in a shared folder): an empty journal notes no
// save. A journal found by the next save means a save was cut short (a crash,
// a kill, a power loss): the data file goes back to that length.
#pragma once

#include <string>
#include <string_view>

#include "storage/data_file.h"

std::string journal_path(const std::string& data_path);

// What a journal notes: the data file's length before the save, and the file
// itself (device and index), so that a journal is never applied to a file
// that was put in the first one's place.
struct journal_note {
    unsigned long long length = 0;
    unsigned long long device = 0;
    unsigned long long index = 0;
};

std::string journal_text(const journal_note& note);

// false when the text is not a journal this program wrote.
bool parse_journal(std::string_view text, journal_note& note);

// What the journal at path says of the open data file:
// - none: there is none, or it is empty;
// - applies: a save of this file was cut short at length bytes;
// - stale: one this program wrote of another file, or of more than the file
//   holds, or cut short while it was written: it undoes nothing;
// - untrusted: not a regular file of its own (a link, another name), or made
//   by a user who could not write the data file: in a shared folder anyone
//   could plant one that would cut the data file short;
// - unreadable: the system refused to read it.
enum class journal_finding { none, applies, stale, untrusted, unreadable };
journal_finding find_journal(const std::string& path, const open_file& data_file, unsigned long long& length);

// Writes the journal of a save of the open data file that found it length
// bytes long, its bytes and its name durable when it returns true. The
// journal must not exist, or be empty (one this program could not remove);
// it gets the data file's group and may be read and written by exactly those
// who may write the data file, so that any of them may clear it.
bool create_journal(const std::string& path, const open_file& data_file, unsigned long long length);

// Removes the journal so that its absence is durable; where it may not be
// removed, emptying it will do. It is emptied first where it may be written:
// where a removal cannot be made durable, a journal that comes back after a
// power loss then undoes nothing.
bool remove_journal(const std::string& path);
