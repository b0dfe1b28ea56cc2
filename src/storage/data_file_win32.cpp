#include <windows.h>

#include <string>

#include "storage/data_file.h"
#include "storage/file_access.h"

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

namespace {

std::wstring wide_path(const std::string& utf8)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

// The system's text for an error code, in the program's encoding.
std::string system_reason(DWORD code)
{
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L'.')) {
        --length;
    }
    std::string out;
    if (length > 0) {
        UINT code_page = IsValidCodePage(54936) ? 54936 : 936;
        int size = WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0) WideCharToMultiByte(code_page, 0, text, static_cast<int>(length), &out[0], size, nullptr, nullptr);
    }
    LocalFree(text);
    return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_reason(GetLastError());
        return false;
    }
    char chunk[65536];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) bytes.append(chunk, got);
    if (!ok) reason = system_reason(GetLastError());
    CloseHandle(file);
    return ok;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string& reason)
{
    std::wstring target = wide_path(path);
    std::wstring temporary = target + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_reason(GetLastError());
        return false;
    }
    bool written = write_all(file, bytes.data(), bytes.size()) && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (written && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        reason = system_reason(error);
    }
    return written;
}
