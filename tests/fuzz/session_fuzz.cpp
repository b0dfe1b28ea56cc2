// Any bytes as the whole of standard input, through the complete dialogue, once
// as GBK and once as UTF-8 input (and as a data file read back by the options): the dialogue must end by itself, keep 0 <= count
// <= 100, store only text that is safe to show (well-formed GB18030, no control
// character, zeros after it), and leave a data file whose length is a whole
// number of records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commands.h"
#include "console/console.h"
#include "text/text_checkers.h"
#include "app/menu.h"
#include "records/student.h"
#include "storage/filewrite.h"

namespace {

class fuzz_input : public console_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size, bool utf8) : data_(data), size_(size), utf8_(utf8) {}

    // Small, uneven pieces, as a terminal or a pipe may hand them over.
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        std::size_t piece = 1 + (next_ * 7) % 61;
        std::size_t size = std::min({capacity, piece, size_ - next_});
        std::memcpy(buffer, data_ + next_, size);
        next_ += size;
        return size;
    }

    bool speaks_utf8() const override { return utf8_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    bool utf8_;
};

class discarding_output : public console_output {
public:
    explicit discarding_output(bool utf8) : utf8_(utf8) {}
    void write_all(const char*, std::size_t) override {}
    bool speaks_utf8() const override { return utf8_; }

private:
    bool utf8_;
};

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Whether a field holds safe text followed by nothing but zero bytes.
bool holds_safe_text(const char (&field)[field_size])
{
    std::size_t length = strnlen(field, field_size);
    if (length == field_size) return false;
    for (std::size_t i = length; i < field_size; ++i) {
        if (field[i] != 0) return false;
    }
    gb18030_checker checker;
    for (std::size_t i = 0; i < length; ++i) checker.feed(static_cast<unsigned char>(field[i]));
    return checker.valid() && !checker.has_control() && !checker.has_invisible();
}

void check_records(const student* students)
{
    for (int i = 0; i < count; ++i) {
        const student& record = students[i];
        for (const auto* field : {&record.num, &record.name, &record.age, &record.sex, &record.birth,
                                  &record.address, &record.phone, &record.email}) {
            if (!holds_safe_text(*field)) broken("a field holds unsafe text");
        }
    }
}

void run_once(const std::uint8_t* data, std::size_t size, bool utf8)
{
    fuzz_input in(data, size, utf8);
    discarding_output out(utf8);
    console_use(in, out);
    count = 0;
    static student students[table_capacity];
    std::memset(students, 0, sizeof students);
    if (run_session(students, filewrite) != 0) broken("exit status");
    if (count < 0 || count > table_capacity) broken("count out of range");
    check_records(students);
    struct stat file {};
    if (stat("1.txt", &file) == 0 && file.st_size % 160 != 0) broken("1.txt is not whole records");
    unlink("1.txt");
}

char save_folder[64] = "";

bool make_save_folder(const char* pattern)
{
    std::snprintf(save_folder, sizeof save_folder, "%s", pattern);
    return mkdtemp(save_folder) != nullptr;
}

void remove_save_folder()
{
    if (chdir("/") == 0) rmdir(save_folder);
}

}  // namespace

// Saves go to a folder of the fuzzer's own, never the one it was started in.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where the machine has such a folder: a save syncs its files,
    // and on a disk that costs more than the rest of a run.
    bool made = make_save_folder("/dev/shm/student-info-fuzz-XXXXXX") || make_save_folder("/tmp/student-info-fuzz-XXXXXX");
    if (!made || chdir(save_folder) != 0) broken("no folder for saves");
    std::atexit(remove_save_folder);
    return 0;
}

namespace {

// The same bytes as a data file, read back by each option: it must be judged
// (status 0 or 1), never crash, and never be changed.
void read_back(const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen("1.txt", "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) broken("no data file");
    for (const char* option : {"--list", "--csv", "--check"}) {
        fuzz_input in(data, 0, false);
        discarding_output out(false);
        console_use(in, out);
        int status = run_command_line({{option, option}}, nullptr);
        if (status != 0 && status != 1) broken("a data file could not be read back");
    }
    struct stat after {};
    if (stat("1.txt", &after) != 0 || static_cast<std::size_t>(after.st_size) != size) broken("the data file changed");
    unlink("1.txt");
}

bool write_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    FILE* file = std::fopen(name, "wb");
    return file != nullptr && std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0;
}

// The same bytes as a CSV to import: all of it or nothing, and what is
// imported holds only what typing could have entered.
void import_back(const std::uint8_t* data, std::size_t size)
{
    if (!write_file("in.csv", data, size)) broken("no CSV");
    unlink("2.txt");
    fuzz_input in(data, 0, false);
    discarding_output out(false);
    console_use(in, out);
    int status = run_command_line({{"--import", "--import"}, {"in.csv", "in.csv"}, {"2.txt", "2.txt"}}, nullptr);
    if (status != 0 && status != 1) broken("a CSV could not be judged");
    FILE* file = std::fopen("2.txt", "rb");
    student record{};
    std::size_t records = 0;
    while (file != nullptr && std::fread(&record, sizeof record, 1, file) == 1) {
        ++records;
        for (student_field field : record_fields) {
            if (!holds_safe_text(record.*field) || (record.*field)[0] == 0) broken("an imported field holds unsafe text");
        }
    }
    if (file != nullptr) std::fclose(file);
    if (status == 1 && records > 0) broken("a refused import left records");
    unlink("in.csv");
    unlink("2.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run_once(data, size, false);
    run_once(data, size, true);
    read_back(data, size);
    import_back(data, size);
    return 0;
}
