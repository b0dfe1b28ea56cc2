// The records of an --edit session merged with the data file as another
// program rewrote it, record by record, as a version control system merges
// lines. The base is the table as loaded or as last saved; a record is known
// by all its 160 bytes, so a table row identical to a base record is that
// record, unchanged. Base records without such a row are the ones this
// session changed or deleted: a changed one is the row that is no longer in
// the base and has its number and name (a modification changes neither),
// the first such row for the first such base record. The other rows were
// entered here.
//
// The merge: the file's records in their order, each once, with those this
// session deleted left out and those it changed in their new version, then
// the records it entered that are not there yet. A base record that this
// session changed or deleted and that the file no longer holds was changed
// or deleted there too: a conflict.
#pragma once

#include <string_view>
#include <vector>

#include "records/student.h"

class record_merge {
public:
    // base holds each record once.
    record_merge(const std::vector<student>& base, const student* table, int table_count);

    // The file's records, a block of whole records at a time, in order.
    void take(std::string_view records);
    // After the file's last block.
    void finish();

    // The records this session changed or deleted that the file no longer holds.
    unsigned long long conflicts() const;
    // The merge's records, each once, counted as the load counts a file's:
    // past the table's capacity a record is only counted, when none of those
    // kept is the same.
    unsigned long long size() const { return merged_.size() + beyond_; }
    const std::vector<student>& records() const { return merged_; }

private:
    // A base record that this session changed or deleted: the table row of
    // its new version (-1 when deleted), and whether the file still holds it.
    struct change {
        const student* old;
        int new_row;
        bool in_file;
    };

    // The base record a row not in the base is the new version of, if any
    // is left; the base record this session changed or deleted that record is.
    change* old_version_of(const student& row);
    change* change_of(const student& record);
    void add(const student& record);

    const student* table_;
    std::vector<change> changes_;
    std::vector<bool> entered_;  // for each table row
    std::vector<student> merged_;
    unsigned long long beyond_ = 0;
};
