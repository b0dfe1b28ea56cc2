// What the console's parts share: the streams it is connected to and the
// converter between the program's text and a UTF-8 console. Only the files of
// this folder use it.
#pragma once

#include <memory>

#include "console/console.h"
#include "text/converter.h"

struct console_connection {
    console_input* in = nullptr;
    console_output* out = nullptr;
    console_output* errors = nullptr;
    std::unique_ptr<utf8_bridge> utf8;  // set when any stream speaks UTF-8
};

// The one console of the process, standing in for standard input and output.
console_connection& connection();

// Forget what was read or written before a new connection.
void reset_input();
void reset_output();

// What was written since the last line end, as the screen shows it, for a line
// editor that repaints the prompt; forgotten once the cursor leaves the line.
const std::string& current_output_line();
void forget_output_line();

// Writes bytes as they are, buffered.
void write_bytes(const char* bytes, std::size_t size);

// Whether typed-ahead bytes are waiting; takes the bytes of one key from them.
bool input_waiting();
void take_typed_ahead_key();
