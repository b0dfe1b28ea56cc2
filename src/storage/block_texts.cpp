/*
 * Makes one entry for each field of a block, telling where its showable text lies: in the block
 * itself, in shown_ for a field with a problem, or in the converter's output. take fills the
 * entries and, given a converter, has convert redirect those that are not ASCII. Entries hold
 * offsets, not pointers, so shown_ may grow while they are made. records_ is only a view, so the
 * caller's block must stay in place while the texts are used.
 */
#include "storage/block_texts.h"

#include "storage/stored_field.h"
#include "text/ascii.h"

namespace {

std::uint32_t narrow(std::size_t place)
{
    return static_cast<std::uint32_t>(place);
}

// Only the shown text of a field with a problem is asked this: the scan, inline
// in the loop over every field, would cost that loop more than it costs here.
[[gnu::noinline]] bool is_all_ascii(std::string_view text)
{
    return ascii_prefix(text) == text.size();
}

}  // namespace

bool block_texts::take(std::string_view records, const utf8_bridge* converter)
{
    records_ = records;
    // Dividing first drops an incomplete record at the end: 400 bytes hold 2 records of 160, so 16
    // fields.
    std::size_t fields = records.size() / record_size * field_count;
    bool problems = false;
    texts_.clear();
    shown_.clear();
    total_ = 0;
    field_shape shapes[field_count];
    for (std::size_t f = 0; f < fields; ++f) {
        const char* field = records.data() + f * field_size;
        // The shapes of a record's eight fields are found together at its first field; f = 9 then
        // reads shapes[1] of the second record.
        if (f % field_count == 0) record_shapes(field, shapes);
        const field_shape& shape = shapes[f % field_count];
        field_text where{narrow(f * field_size), narrow(shape.length), source::records, shape.ascii,
                         shape.comma_or_quote};
        if (shape.problem != field_problem::none) {
            problems = true;
            where.at = narrow(shown_.size());
            where.in = source::shown;
            append_shown_text(field, shown_);
            where.length = narrow(shown_.size() - where.at);
            // The safe form can differ from the stored bytes, so both flags are worked out again
            // from what will be shown.
            std::string_view text = std::string_view(shown_).substr(where.at);
            where.ascii = is_all_ascii(text);
            where.comma_or_quote = holds_comma_or_quote(text);
        }
        texts_.push_back(where);
        total_ += where.length;
    }
    if (converter != nullptr) convert(*converter);
    return problems;
}

// The texts that are not ASCII go through the converter together.
void block_texts::convert(const utf8_bridge& converter)
{
    pieces_.clear();
    for (const field_text& where : texts_) {
        if (where.ascii) continue;
        std::string_view from = where.in == source::shown ? std::string_view(shown_) : records_;
        pieces_.add(from.substr(where.at, where.length));
    }
    pieces_.to_utf8(converter);
    // Conversion changes lengths, so the sum starts again; csv_writer sizes its row buffer by it.
    total_ = 0;
    for (field_text& where : texts_) {
        if (!where.ascii) {
            // Pieces come back in the order they were added, so this loop must skip exactly the
            // entries the first one skipped.
            std::string_view piece = pieces_.next();
            where = field_text{narrow(static_cast<std::size_t>(piece.data() - pieces_.converted().data())),
                               narrow(piece.size()), source::converted, false, where.comma_or_quote};
        }
        total_ += where.length;
    }
}
