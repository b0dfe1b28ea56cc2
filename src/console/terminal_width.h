// The width of the terminal that standard output shows on, for output laid
// out to fit its lines.
#pragma once

#include <cstddef>

// Whether the console's output is a terminal (or a console window), and how
// many columns its lines have: 0 when that is not known.
struct output_terminal {
    bool is_terminal = false;
    std::size_t columns = 0;
};

output_terminal console_output_terminal();
