// Saving to the data file: records appended as raw 160-byte items, or the
// whole file written anew (--edit). Paths are in the platform's form; a name is
// the path as messages show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "records/student.h"
#include "storage/data_file.h"
#include "storage/lock_wait.h"

static_assert(sizeof(student) == 160, "a record is stored as eight 20-byte fields, nothing else");

enum class save_outcome { saved, cannot_open, write_failed };

struct save_result {
    save_outcome outcome = save_outcome::saved;
    std::string reason;  // a line saying why a save failed, in the program's encoding
};

// A failure of the last system call on the file named name, with the system's reason.
save_result system_failure(save_outcome outcome, const std::string& name);

// Appends the bytes (whole records) to the file at path, creating it when
// missing. Saves into one file take turns (an exclusive lock, waited for a
// while), and a save is all or nothing: it reports saved only once the bytes
// and the file's name have reached the disk, a failed one puts the file back
// to the length it had, and one cut short by a crash is undone by the next
// (see storage/journal.h).
save_result append_records(const std::string& path, const std::string& name, const char* bytes, std::size_t size,
                           notice_to where);

// Whole records to append, a block at a time: a block stays valid until the
// next call. false at the end, or when the source failed (failed() tells).
class record_source {
public:
    virtual ~record_source() = default;
    virtual bool next(std::string_view& records) = 0;
    virtual bool failed() const = 0;
};

struct append_report {
    bool keep_created_empty = false;  // asked: a file made for a save that adds nothing stays
    unsigned long long appended = 0;  // records
    unsigned long long undone = 0;    // bytes of a save cut short that were taken away first
};

// Appends all of source's records as one save, all or nothing. A file that a
// save which added nothing made is removed again unless asked otherwise.
save_result append_from(const std::string& path, const std::string& name, record_source& source, notice_to where,
                        append_report& report);

// The first and last steps of every save: the file opened and locked (the file
// that path names once the lock is held), a journal mended (undone, when
// given, tells the bytes taken away); and the file closed.
save_result begin_save(const std::string& path, const std::string& name, open_file& file, notice_to where,
                       saving_open how = {}, unsigned long long* undone = nullptr);
save_result end_save(open_file& file, const std::string& name, save_result result);

// Puts the open, locked file back to the length an earlier, cut-short save
// found it at, as a trusted journal notes; undone: the bytes taken away. A
// journal that this program did not write is left alone, and nothing is saved.
save_result recover_from_journal(const open_file& file, const std::string& path, const std::string& name,
                                 unsigned long long& undone);

// Undoes, under the lock, a save cut short that a trusted journal notes, when
// there is a journal beside the file at path (a reader that would write
// nothing needs no right to write otherwise); undone: the bytes taken away.
save_result undo_unfinished_save(const std::string& path, const std::string& name, notice_to where,
                                 unsigned long long& undone);
