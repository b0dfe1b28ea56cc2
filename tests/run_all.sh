#!/usr/bin/env bash
# Installs what the machine lacks, builds the program (for Linux and, cross-built,
# for Windows) and its tests with warnings as errors, and runs every test: once as
# built, then the packages (and a build without GoogleTest), once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, and then a fuzz run of
# FUZZ_SECONDS (120 when not set) over whole sessions.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${FUZZ_SECONDS:-120}

bash tests/install_missing.sh

echo "== the Windows program"
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DSTUDENT_INFO_WERROR=ON
cmake --build build-windows -j "$jobs"

echo "== every test, the Windows program's sessions under wine included"
cmake -S . -B build -DSTUDENT_INFO_WERROR=ON \
    -DSTUDENT_INFO_WINDOWS_EXE="$PWD/build-windows/student-info.exe"
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== the packages, and a build without GoogleTest"
bash tests/packaging/package_test.sh build-windows

echo "== every test again, under ASan and UBSan"
cmake -S . -B build-sanitize -DSTUDENT_INFO_WERROR=ON -DSTUDENT_INFO_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure

echo "== fuzzing whole sessions for $fuzz_seconds s"
CXX=clang++ cmake -S . -B build-fuzz -DSTUDENT_INFO_FUZZ=ON -DBUILD_TESTING=OFF -DSTUDENT_INFO_WERROR=ON
cmake --build build-fuzz -j "$jobs"
bash tests/fuzz/run.sh build-fuzz/session_fuzz "$fuzz_seconds"
