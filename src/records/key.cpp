/*
 * Reads the key of a lookup under the same rules as a typed field, so it can be compared byte for
 * byte.
 */
#include "records/key.h"

#include "console/console.h"
#include "records/typed_field.h"

void read_key(const char* prompt, char (&key)[field_size])
{
    prompt_field(prompt, key);
    discard_pending_input();
}

void report_no_match()
{
    write_line("很抱歉,没有你所需要的学生信息");
}
