#include <windows.h>

#include <string>

#include "storage/file_primitives.h"
#include "text/system_error.h"

namespace {

std::wstring wide_path(const std::string& utf8)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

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

HANDLE handle_of(const locked_file& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

// Far beyond any data, so that the lock keeps other saves out without keeping
// readers (a lock on Windows forbids reading the bytes it covers) from the file.
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

bool lock_exclusively(HANDLE file)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != 0;
}

void unlock(HANDLE file)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    UnlockFileEx(file, 0, 1, 0, &where);
}

}  // namespace

// Raw bytes at the end of the file: no line-end translation can touch a
// record. Other saves may open it too, and then wait for the lock.
bool open_and_lock(const char* path, locked_file& file)
{
    HANDLE handle = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (GetFileType(handle) != FILE_TYPE_DISK || !lock_exclusively(handle)) {
        CloseHandle(handle);
        return false;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool file_length(const locked_file& file, unsigned long long& length)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(file), &size)) return false;
    length = static_cast<unsigned long long>(size.QuadPart);
    return true;
}

bool truncate_and_sync(const locked_file& file, unsigned long long length)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    HANDLE handle = handle_of(file);
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle) && FlushFileBuffers(handle);
}

bool append_and_sync(locked_file& file, const char* bytes, std::size_t size)
{
    LARGE_INTEGER zero{};
    HANDLE handle = handle_of(file);
    return SetFilePointerEx(handle, zero, nullptr, FILE_END) && write_all(handle, bytes, size) &&
           FlushFileBuffers(handle);
}

bool close_and_unlock(locked_file& file)
{
    HANDLE handle = handle_of(file);
    file.handle = -1;
    unlock(handle);
    return CloseHandle(handle) != 0;
}

// NTFS logs a folder's entries with the files' own metadata.
bool sync_folder_of(const std::string&)
{
    return true;
}

small_file read_small_file(const std::string& path, std::string& text)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? small_file::missing : small_file::unreadable;
    }
    char buffer[64];
    DWORD got = 0;
    bool read = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    CloseHandle(file);
    text.assign(buffer, got);
    return read ? small_file::read : small_file::unreadable;
}

bool write_small_file(const std::string& path, std::string_view text)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = write_all(file, text.data(), text.size()) && FlushFileBuffers(file);
    return CloseHandle(file) && written;
}

bool remove_file_durably(const std::string& path)
{
    return DeleteFileW(wide_path(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_error_text(GetLastError());
        return false;
    }
    char chunk[65536];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) bytes.append(chunk, got);
    if (!ok) reason = system_error_text(GetLastError());
    CloseHandle(file);
    return ok;
}

bool same_file(const std::string& one, const std::string& other)
{
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::string* paths[2] = {&one, &other};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileW(wide_path(*paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool known = GetFileInformationByHandle(file, &info[i]) != 0;
        CloseHandle(file);
        if (!known) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool replace_file(const std::string& path, std::string_view bytes, std::string& reason)
{
    std::wstring target = wide_path(path);
    std::wstring temporary = target + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = system_error_text(GetLastError());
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
        reason = system_error_text(error);
    }
    return written;
}
