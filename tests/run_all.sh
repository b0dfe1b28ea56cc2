#!/usr/bin/env bash
# Installs what the machine lacks, builds the program (for Linux and, cross-built,
# for Windows) and its tests with warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

bash tests/install_missing.sh

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSTUDENT_INFO_WERROR=ON
cmake --build build-windows -j "$jobs"

cmake -S . -B build -DSTUDENT_INFO_WERROR=ON \
    -DSTUDENT_INFO_WINDOWS_EXE="$PWD/build-windows/student-info.exe"
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
