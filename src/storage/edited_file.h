// A data file edited in the dialogue (--edit): read into the table, and on a
// save written anew with the table's records. The part of the file this
// program owns is what it read, and after a save all it wrote: the table's
// records, then the records of others it kept. A save keeps those, and what
// other programs appended after the owned part once each record is sound.
// When the part is no longer there, another program wrote the file anew, and
// the save merges the table's changes into the file as it is now (see
// storage/record_merge.h); it writes nothing when the file was removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/student.h"
#include "storage/data_file_reader.h"
#include "storage/save.h"

// Bytes known by their length and two independent 64-bit hashes, so that the
// owned part is compared without being kept.
struct file_digest {
    unsigned long long length = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const file_digest& other) const
    {
        return length == other.length && first == other.first && second == other.second;
    }
};

struct edited_file {
    std::string path;  // the platform's form
    std::string name;  // as messages show it
    file_digest owned;
    // Where in the owned part the records kept for others begin: all of it
    // came into the table at the load, the table's records only after a save.
    unsigned long long others_from = 0;
    // Whether the file was there at the load or at the last save: if so, a
    // save that finds it missing makes no new one.
    bool exists = false;
    // The table's records as loaded or as last saved, each once: what a merge
    // tells this session's changes by. The records kept for others are not
    // among them, for the table never had them.
    std::vector<student> base;
};

enum class edit_loading { loaded, not_opened, read_failed, has_problems, too_many };

struct edit_load {
    edit_loading outcome = edit_loading::loaded;
    data_file_reader::opening opened = data_file_reader::opening::opened;  // why, when not opened
    unsigned long long records = 0;     // left once repeats are dropped
    unsigned long long duplicates = 0;  // records that repeat an earlier one field for field
};

// Reads the file into the table, each record once; a missing file is an empty table.
edit_load load_edited_file(edited_file& file, student* students, int& record_count);

// Why a save wrote nothing, though the file could be read and written.
enum class edit_refusal {
    none,
    replaced_by_other,    // the owned part is no longer there
    deleted,              // the file is gone; the next save makes it anew
    invalid_from_others,  // what others appended or rewrote holds a record with a problem, or a torn end
    changed_on_both_sides,  // the merge: records this session and the other both changed or deleted
    merge_too_large,        // the merge: more records than the table holds
};

struct edit_save {
    save_result result;
    edit_refusal refused = edit_refusal::none;
    unsigned long long kept_from_others = 0;  // records appended since the owned part
    bool merged = false;                      // with the file another program rewrote
    unsigned long long conflicts = 0;         // changed_on_both_sides: how many
    unsigned long long merged_records = 0;    // merge_too_large: how many
};

// Saves the table into the file; after a merge the table holds the merged records.
edit_save save_edited_file(edited_file& file, student* students, int& record_count);

enum class saving_as { saved, exists, failed };

struct edit_save_as {
    saving_as outcome = saving_as::saved;
    std::string reason;  // failed: the line that says why
};

// Writes the table to a new file at path, named name in messages (see
// storage/new_data_file.h); once it is written the session edits that file.
edit_save_as save_edited_file_as(edited_file& file, const std::string& path, const std::string& name,
                                 const student* students, int record_count);
