/*
 * Connects the standard streams, then runs the session on a zeroed table.
 */
#include "console/console.h"
#include "console/menu.h"

int main()
{
    console_use_standard_streams();
    student students[table_capacity] = {};
    return run_session(students);
}
