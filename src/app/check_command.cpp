// --check: each damaged field of the data file, a torn end, a summary.
// Its reports run seldom and are marked cold: the compiler keeps them apart
// from the loop over the records, and small.
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/reports.h"
#include "console/console.h"
#include "storage/stored_field.h"

namespace {

[[gnu::cold]] const char* problem_text(field_problem problem)
{
    switch (problem) {
    case field_problem::no_terminator: return "字段没有结束符";
    case field_problem::empty: return "字段为空";
    case field_problem::control_character: return "字段含有控制字符";
    case field_problem::invisible_character: return "字段含有不可见的字符";
    case field_problem::not_gb18030: break;
    case field_problem::none: return "";
    }
    return "字段不是有效的GB18030文本";
}

// Reports each damaged field of the record at bytes, number r of the file;
// whether it had any.
[[gnu::cold]] bool report_damaged_fields(const std::string& name, const char* bytes, unsigned long long r)
{
    bool damaged = false;
    for (int f = 0; f < field_count; ++f) {
        field_problem problem = check_stored_field(bytes + static_cast<std::size_t>(f) * field_size);
        if (problem == field_problem::none) continue;
        damaged = true;
        write_data(name + ": 第" + std::to_string(r + 1) + "条记录(偏移" + std::to_string(r * record_size) +
                   "): " + field_headings[f] + problem_text(problem) + "\n");
    }
    return damaged;
}

// What follows the finished saves' whole records: a torn end, an unfinished save.
[[gnu::cold]] void report_end(const std::string& name, const data_file_reader& reader)
{
    if (reader.torn_bytes() > 0) {
        write_data(name + ": 文件末尾有" + std::to_string(reader.torn_bytes()) + "字节,不足一条记录(" +
                   std::to_string(record_size) + "字节)\n");
    }
    if (reader.unfinished_bytes() > 0) {
        write_data(name + ": 末尾" + std::to_string(reader.unfinished_bytes()) +
                   "字节是一次没有完成的保存,下次保存时撤销\n");
    }
}

// Bytes after the terminators of records that are otherwise sound: no problem,
// but worth a word, as --repair clears them.
[[gnu::cold]] void report_padding(const std::string& name, unsigned long long padded)
{
    if (padded == 0) return;
    write_data(name + ": " + std::to_string(padded) +
               "条记录的字段结束符后有多余的字节(由其他程序写入),不影响读取,可用 --repair 清除\n");
}

}  // namespace

int check_file(const command_argument& file)
{
    data_file_reader reader;
    if (!open_data_file(file, reader)) return status_failed;
    const std::string& name = file.text;
    unsigned long long records = 0;
    unsigned long long damaged = 0;
    unsigned long long padded = 0;
    std::string_view block;
    while (reader.next_block(block)) {
        for (std::size_t at = 0; at < block.size(); at += record_size, ++records) {
            record_state state = state_of_record(block.data() + at);
            if (state == record_state::damaged && report_damaged_fields(name, block.data() + at, records)) ++damaged;
            padded += state == record_state::padded;
        }
    }
    if (read_failed(file, reader)) return status_failed;
    report_end(name, reader);
    report_padding(name, padded);
    std::string summary = name + ": 共" + std::to_string(records) + "条记录,";
    bool sound = damaged == 0 && !reader.has_more_than_records();
    write_data(summary + (sound ? "没有发现问题" : std::to_string(damaged) + "条有问题") + "\n");
    if (sound) return reader.journal_unconfirmed() ? status_problems : 0;
    write_data("可用 " + std::string(program_name) + " --repair " + name + " 修复(有问题的记录会移到另一个文件,不会丢失)\n");
    return status_problems;
}
