#!/usr/bin/env bash
# The program as users get it: a plain build where GoogleTest cannot be found,
# `cmake --install` with both manual pages rendered and the desktop entry, the
# .deb unpacked, run and linted, the Windows zip's .exe run under wine beside
# its Chinese readme, and the Windows installer installed and uninstalled there;
# the import template in each.
#
# Usage: package_test.sh WINDOWS_BUILD_DIR   (run from the source folder)
set -uo pipefail
windows_build=$(realpath "$1")
source=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passes=0
failures=0

check() {  # check WHAT COMMAND...
    local what=$1
    shift
    if "$@" > "$work/last.log" 2>&1; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        echo "FAILED: $what"
        sed 's/^/    /' "$work/last.log" | tail -20
    fi
}

# A short session: one record saved, then leave; 1.txt must hold it.
session_saves_a_record() {  # session_saves_a_record FOLDER COMMAND...
    local folder=$1
    shift
    mkdir -p "$folder"
    (cd "$folder" && printf '1\n1001 abc 18 m 2000-01 bj 13800000000 a@b.c\n9\ny\n10\n' | "$@" > out.txt) &&
        [ "$(stat -c %s "$folder/1.txt")" -eq 160 ]
}

version=$(sed -n 's/^project(student_info VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
version_is() {  # version_is COMMAND...
    [ "$("$@" | tr -d '\r')" = "student-info $version" ]
}

echo "== a build without GoogleTest"
no_gtest=$work/build-no-gtest
# The log is read once cmake has ended: a reader that stops at the first match
# (grep -q) at the end of a pipe would let SIGPIPE kill cmake before it wrote
# its cache.
check "configures where GoogleTest cannot be found, and says so" \
    bash -c "cmake -S '$source' -B '$no_gtest' -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DSTUDENT_INFO_WERROR=ON \
                 > '$work/configure.log' 2>&1 && grep -q 'GoogleTest not found' '$work/configure.log' ||
             { cat '$work/configure.log'; exit 1; }"
check "builds the program there, without tests" \
    bash -c "cmake --build '$no_gtest' -j $jobs && [ -x '$no_gtest/student-info' ] && [ ! -e '$no_gtest/tests' ]"

echo "== cmake --install"
build=$work/build-release
check "a Release build" bash -c "cmake -S '$source' -B '$build' -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DSTUDENT_INFO_WERROR=ON && cmake --build '$build' -j $jobs"
prefix=$work/prefix
check "installs the program and both manual pages" bash -c "cmake --install '$build' --prefix '$prefix' &&
    [ -x '$prefix/bin/student-info' ] && [ -f '$prefix/share/man/man1/student-info.1' ] &&
    [ -f '$prefix/share/man/zh_CN/man1/student-info.1' ]"
check "installs the import template with the documents" cmp "$prefix/share/doc/student-info/导入模板.csv" \
    "$source/docs/导入模板.csv"
for page in man1/student-info.1 zh_CN/man1/student-info.1; do
    for locale in C.UTF-8 C; do
        check "man --warnings renders $page without a warning in $locale" bash -c \
            "LC_ALL=$locale man --warnings -l '$prefix/share/man/$page' 2>&1 >/dev/null | (! grep .)"
    done
done
check "the installed program runs" version_is "$prefix/bin/student-info" --version
check "installs the desktop entry and its icon" bash -c "
    [ -f '$prefix/share/applications/student-info.desktop' ] &&
    [ -f '$prefix/share/icons/hicolor/scalable/apps/student-info.svg' ]"

echo "== the .deb"
check "cpack -G DEB makes student-info_X.Y.Z_ARCH.deb" bash -c "cd '$build' && cpack -G DEB &&
    ls student-info_*_$(dpkg --print-architecture).deb"
deb=$(ls "$build"/student-info_*.deb 2>/dev/null | head -1)
unpacked=$work/unpacked
check "unpacks with dpkg-deb -x" dpkg-deb -x "$deb" "$unpacked"
check "holds the copyright, the changelog and compressed manual pages" bash -c "cd '$unpacked/usr/share' &&
    [ -f doc/student-info/copyright ] && [ -f doc/student-info/changelog.gz ] &&
    [ -f man/man1/student-info.1.gz ] && [ -f man/zh_CN/man1/student-info.1.gz ]"
check "holds the import template as it is in docs/" cmp "$unpacked/usr/share/doc/student-info/导入模板.csv" \
    "$source/docs/导入模板.csv"
check "Depends computed from the binary" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libc6 (>='"
check "its program says its version" version_is "$unpacked/usr/bin/student-info" --version
check "its program runs a session" session_saves_a_record "$work/deb-session" "$unpacked/usr/bin/student-info"
check "holds the desktop entry, which desktop-file-validate passes silently, and its icon" bash -c "
    cd '$unpacked/usr/share' && [ -f icons/hicolor/scalable/apps/student-info.svg ] &&
    said=\$(desktop-file-validate applications/student-info.desktop 2>&1) && echo \"\$said\" && [ -z \"\$said\" ]"
check "lintian finds no error" lintian --allow-root --fail-on error "$deb"
check "lintian says nothing of the desktop entry or its icon" bash -c "
    lintian --allow-root '$deb' > '$work/lintian.log' 2>&1; cat '$work/lintian.log'
    ! grep -E 'desktop|icon|svg|xdg' '$work/lintian.log'"

echo "== the Windows zip"
# In a UTF-8 locale: the zip holds a file with a Chinese name, which libarchive
# cannot write or read in the C locale.
check "cpack -G ZIP in the MinGW build" bash -c "cd '$windows_build' && LC_ALL=C.UTF-8 cpack -G ZIP"
zip=$(ls "$windows_build"/student-info-*-win64.zip 2>/dev/null | head -1)
check "the zip holds the .exe, the README and the licence" bash -c "mkdir -p '$work/zip' && cd '$work/zip' &&
    LC_ALL=C.UTF-8 cmake -E tar xf '$zip' && ls */student-info.exe */README.md */LICENSE"
windows_readme=$(ls "$work"/zip/*/使用说明.txt 2>/dev/null | head -1)
check "the zip holds 使用说明.txt: UTF-8 with a byte order mark, every line ending in CR LF" bash -c "
    [ -f '$windows_readme' ] || { echo 'no 使用说明.txt in the zip'; exit 1; }
    [ \"\$(head -c 3 '$windows_readme' | od -An -tx1 | tr -d ' ')\" = efbbbf ] || { echo 'no byte order mark'; exit 1; }
    iconv -f UTF-8 -t UTF-8 '$windows_readme' > /dev/null || { echo 'not UTF-8'; exit 1; }
    [ \"\$(tail -c 1 '$windows_readme' | od -An -tx1 | tr -d ' ')\" = 0a ] || { echo 'the last line has no line end'; exit 1; }
    ! LC_ALL=C grep -n -v \$'\r\$' '$windows_readme' || { echo 'lines above end in LF alone'; exit 1; }"
check "the zip holds the import template beside 使用说明.txt" cmp "$(dirname "$windows_readme")/导入模板.csv" \
    "$source/docs/导入模板.csv"
exe=$(ls "$work"/zip/*/student-info.exe 2>/dev/null | head -1)
wine=$source/tests/windows/wine.sh
wine_prefix=$work/wine-prefix
"$wine" "$wine_prefix" start
check "the .exe from the zip says its version under wine" version_is "$wine" "$wine_prefix" "$exe" --version
check "the .exe from the zip runs a session under wine" session_saves_a_record "$work/zip-session" "$wine" "$wine_prefix" "$exe"
"$wine" "$wine_prefix" stop

echo "== the Windows installer"
check "cpack -G NSIS in the MinGW build makes student-info-X.Y.Z-win64.exe" bash -c "cd '$windows_build' &&
    LC_ALL=C.UTF-8 cpack -G NSIS && ls student-info-$version-win64.exe"
check "installs, runs and uninstalls silently under wine, leaving the data" python3 \
    "$source/tests/windows/installer_test.py" "$wine" "$version" "$windows_build/student-info-$version-win64.exe"

echo "packages: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
