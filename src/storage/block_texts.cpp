#include "storage/block_texts.h"

#include "storage/stored_field.h"
#include "text/encoding.h"

namespace {

std::uint32_t narrow(std::size_t place)
{
    return static_cast<std::uint32_t>(place);
}

}  // namespace

bool block_texts::take(std::string_view records, const utf8_bridge* converter)
{
    records_ = records;
    std::size_t fields = records.size() / record_size * field_count;
    bool problems = false;
    texts_.clear();
    shown_.clear();
    total_ = 0;
    field_shape shapes[field_count];
    for (std::size_t f = 0; f < fields; ++f) {
        const char* field = records.data() + f * field_size;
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
            std::string_view text = std::string_view(shown_).substr(where.at);
            where.ascii = ascii_prefix(text) == text.size();
            where.comma_or_quote = holds_comma_or_quote(text);
        }
        texts_.push_back(where);
        total_ += where.length;
    }
    if (converter != nullptr) convert(*converter);
    return problems;
}

// The line end that ends each gathered text is ASCII, so it comes through the
// conversion as it is and tells where each converted text ends.
void block_texts::convert(const utf8_bridge& converter)
{
    gathered_.clear();
    for (const field_text& where : texts_) {
        if (where.ascii) continue;
        gathered_ += (where.in == source::shown ? std::string_view(shown_) : records_).substr(where.at, where.length);
        gathered_ += '\n';
    }
    converted_.clear();
    converter.to_utf8(gathered_, converted_);
    std::size_t next = 0;
    total_ = 0;
    for (field_text& where : texts_) {
        if (!where.ascii) {
            std::size_t end = converted_.find('\n', next);
            if (end == std::string::npos) end = converted_.size();
            where = field_text{narrow(next), narrow(end - next), source::converted, false, where.comma_or_quote};
            next = end + 1;
        }
        total_ += where.length;
    }
}
