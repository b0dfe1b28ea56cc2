// What a run is checked against: the script's streams, exit status and files,
// with a readable account of where they part.
#pragma once

#include <filesystem>

#include "child_process.h"
#include "session_parser.h"

namespace scripted {

// The exit status, standard error and standard output, as gtest expectations.
void expect_streams(const session& script, const run_result& result);

// The data file and the other files the session names after the run, in dir.
void expect_files(const session& script, const std::filesystem::path& dir);

}  // namespace scripted
