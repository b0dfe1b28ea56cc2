/* The yardstick of the readers' benchmark: the CSV export of a data file as a
 * plain C program does it. It reads the file in blocks of 1 MiB, lays out the
 * block's rows in GB18030 (each field up to its terminator, quoted with its
 * quotes doubled when it holds a comma or a quote; commas between, CR LF
 * after), converts them to UTF-8 with one iconv call a block and writes them,
 * after the byte order mark and the header row, as student-info --csv does.
 * It knows only what generated data holds: no control bytes, nothing that a
 * spreadsheet would take for a formula, nothing that is not GB18030; the
 * benchmark checks that it writes exactly what student-info writes.
 *
 * Usage: plain_csv FILE   (the CSV to standard output) */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FIELD_SIZE 20
#define FIELDS 8
#define RECORD_SIZE (FIELDS * FIELD_SIZE)
#define BLOCK_SIZE (1 << 20)
#define BLOCK_RECORDS (BLOCK_SIZE / RECORD_SIZE)
/* The longest row: every field 20 quotes, doubled and quoted; commas; CR LF. */
#define LONGEST_ROW (FIELDS * (2 * FIELD_SIZE + 2) + FIELDS - 1 + 2)
/* A GB18030 character takes at most half again as many bytes in UTF-8. */
#define LONGEST_UTF8 (BLOCK_RECORDS * LONGEST_ROW * 3 / 2)

static const char header[] = "\xEF\xBB\xBF"
                             "学号,姓名,年龄,性别,出生年月,地址,电话号码,E-mail地址\r\n";

static char block[BLOCK_SIZE];
static char rows[BLOCK_RECORDS * LONGEST_ROW];
static char utf8[LONGEST_UTF8];

static void fail(const char* what)
{
    fprintf(stderr, "plain_csv: %s: %s\n", what, strerror(errno));
    exit(2);
}

static char* put_field(char* out, const char* field)
{
    size_t size = strnlen(field, FIELD_SIZE), i;
    if (memchr(field, ',', size) == NULL && memchr(field, '"', size) == NULL) {
        memcpy(out, field, size);
        return out + size;
    }
    *out++ = '"';
    for (i = 0; i < size; i++) {
        if (field[i] == '"') *out++ = '"';
        *out++ = field[i];
    }
    *out++ = '"';
    return out;
}

/* The rows of whole records, converted in one call and written. */
static void write_rows(iconv_t converter, const char* records, size_t count)
{
    char *out = rows, *in = rows, *to = utf8;
    size_t r, in_left, to_left = sizeof utf8;
    int f;
    for (r = 0; r < count; r++) {
        for (f = 0; f < FIELDS; f++) {
            if (f > 0) *out++ = ',';
            out = put_field(out, records + r * RECORD_SIZE + (size_t)f * FIELD_SIZE);
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    in_left = (size_t)(out - rows);
    if (iconv(converter, &in, &in_left, &to, &to_left) == (size_t)-1) fail("conversion");
    if (fwrite(utf8, 1, sizeof utf8 - to_left, stdout) != sizeof utf8 - to_left) fail("standard output");
}

int main(int argc, char** argv)
{
    FILE* file;
    iconv_t converter;
    size_t held = 0, got;
    if (argc != 2) {
        fprintf(stderr, "usage: plain_csv FILE\n");
        return 2;
    }
    file = fopen(argv[1], "rb");
    if (file == NULL) fail(argv[1]);
    converter = iconv_open("UTF-8", "GB18030");
    if (converter == (iconv_t)-1) fail("iconv_open");
    fputs(header, stdout);
    /* A block ends in the middle of a record: its start waits for the next. */
    while ((got = fread(block + held, 1, sizeof block - held, file)) > 0) {
        size_t whole = (held + got) / RECORD_SIZE;
        write_rows(converter, block, whole);
        held = held + got - whole * RECORD_SIZE;
        memmove(block, block + whole * RECORD_SIZE, held);
    }
    if (ferror(file)) fail(argv[1]);
    if (fflush(stdout) != 0) fail("standard output");
    iconv_close(converter);
    fclose(file);
    return 0;
}
