// Mending a data file (--repair), under the exclusive lock: a save cut short
// that a trusted journal notes is undone, the bytes after the fields'
// terminators are cleared, and every record that still has a problem, with a
// torn end, is moved byte for byte to a new file beside it; then the file is
// written anew with the other records in their order, as an --edit save
// writes it. The moved bytes are on disk before the file is replaced, so a
// crash leaves the old file, or the new one and the moved bytes beside it.
#pragma once

#include <string>

#include "storage/data_file_reader.h"

struct repair_report {
    unsigned long long undone = 0;   // bytes of a save cut short, taken away first
    unsigned long long records = 0;  // whole records after that
    unsigned long long cleaned = 0;  // records whose bytes after a terminator were cleared
    unsigned long long moved = 0;    // records moved to the side file
    unsigned long long torn = 0;     // bytes of a torn end moved there
    std::string side_suffix;  // what the side file's name adds to the data file's, when there is one

    bool changes() const { return cleaned > 0 || moved > 0 || torn > 0; }
};

enum class repair_outcome { repaired, not_opened, failed };

struct repair_result {
    repair_outcome outcome = repair_outcome::repaired;
    data_file_reader::opening opened = data_file_reader::opening::opened;  // why, when not opened
    std::string reason;  // a line saying why it failed, in the program's encoding
};

// A file with no change to make is not written at all. name: the path as
// messages show it.
repair_result repair_data_file(const std::string& path, const std::string& name, repair_report& report);
