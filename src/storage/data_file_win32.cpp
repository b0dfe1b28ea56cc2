#include <windows.h>

#include "storage/data_file.h"

namespace {

bool write_all(HANDLE file, const char* bytes, std::size_t size)
{
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(size), &put, nullptr) || put == 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

bool cut_back(HANDLE file, LARGE_INTEGER length)
{
    return SetFilePointerEx(file, length, nullptr, FILE_BEGIN) && SetEndOfFile(file) && FlushFileBuffers(file);
}

}  // namespace

save_result append_records(const char* path, const student* records, int record_count)
{
    // Raw bytes at the end of the file: no line-end translation can touch a record.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return save_result::cannot_open;
    LARGE_INTEGER before{};
    LARGE_INTEGER zero{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &before) ||
        !SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        CloseHandle(file);
        return save_result::cannot_open;
    }
    const char* bytes = reinterpret_cast<const char*>(records);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(record_count);
    if (!write_all(file, bytes, size) || !FlushFileBuffers(file)) {
        cut_back(file, before);
        CloseHandle(file);
        return save_result::write_failed;
    }
    if (!CloseHandle(file)) return save_result::write_failed;
    return save_result::saved;
}
