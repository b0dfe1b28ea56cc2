/*
 * Works out what a session did by comparing its table with the base, then replays that on the
 * records of the rewritten file. The constructor fills changes_ and entered_; take() then keeps
 * each file record, swaps it for its new version or drops it, and finish() appends the entered
 * rows. All of them go through add(), which skips duplicates and enforces the capacity.
 */
#include "storage/record_merge.h"

#include <cstring>

#include "storage/stored_field.h"

namespace {

bool same_record(const student& one, const student& other)
{
    return std::memcmp(&one, &other, sizeof(student)) == 0;
}

bool holds(const student* records, std::size_t size, const student& record)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (same_record(records[i], record)) return true;
    }
    return false;
}

// The fields a modification leaves as they are: a new version has the old one's.
bool same_number_and_name(const student& one, const student& other)
{
    return std::memcmp(one.num, other.num, field_size) == 0 && std::memcmp(one.name, other.name, field_size) == 0;
}

}  // namespace

record_merge::record_merge(const std::vector<student>& base, const student* table, int table_count)
    : table_(table), entered_(static_cast<std::size_t>(table_count), false)
{
    auto rows = static_cast<std::size_t>(table_count);
    for (const student& record : base) {
        // Points into base, so base must outlive this object and not be reallocated; table_ is
        // borrowed likewise.
        if (!holds(table, rows, record)) changes_.push_back(change{&record, -1, false});
    }
    for (int row = 0; row < table_count; ++row) {
        if (holds(base.data(), base.size(), table[row])) continue;
        change* changed = old_version_of(table[row]);
        if (changed != nullptr) {
            changed->new_row = row;
        } else {
            entered_[static_cast<std::size_t>(row)] = true;
        }
    }
}

record_merge::change* record_merge::old_version_of(const student& row)
{
    for (change& c : changes_) {
        // An old record is claimed once: if two new rows share its number and name, the first gets
        // it and the second counts as entered.
        if (c.new_row < 0 && same_number_and_name(*c.old, row)) return &c;
    }
    return nullptr;
}

record_merge::change* record_merge::change_of(const student& record)
{
    for (change& c : changes_) {
        if (same_record(*c.old, record)) return &c;
    }
    return nullptr;
}

void record_merge::take(std::string_view records)
{
    for (std::size_t at = 0; at < records.size(); at += record_size) {
        student record;
        std::memcpy(&record, records.data() + at, sizeof record);
        // The comparison covers all bytes, so leftovers after a terminator would make an unchanged
        // record look different.
        clear_padding(reinterpret_cast<char*>(&record));
        change* changed = change_of(record);
        if (changed == nullptr) {
            add(record);
            continue;
        }
        changed->in_file = true;
        // With new_row at -1 nothing is added, which is how a deletion carries over.
        if (changed->new_row >= 0) add(table_[changed->new_row]);
    }
}

void record_merge::finish()
{
    for (std::size_t row = 0; row < entered_.size(); ++row) {
        if (entered_[row]) add(table_[row]);
    }
}

unsigned long long record_merge::conflicts() const
{
    unsigned long long both = 0;
    for (const change& c : changes_) {
        // Only take() sets in_file, so the count is final only after the last block.
        if (!c.in_file) ++both;
    }
    return both;
}

// Each record once, as the load takes them: those beyond the table's
// capacity are only counted.
void record_merge::add(const student& record)
{
    if (holds(merged_.data(), merged_.size(), record)) return;
    if (merged_.size() < static_cast<std::size_t>(table_capacity)) {
        merged_.push_back(record);
    } else {
        ++beyond_;
    }
}
