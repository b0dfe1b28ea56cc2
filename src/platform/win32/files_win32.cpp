// The file primitives on Windows: handles opened by UTF-16 names, LockFileEx,
// FlushFileBuffers. Every failure leaves GetLastError as the failing call set it.
#include <windows.h>

#include <string>

#include "storage/file_primitives.h"
#include "platform/win32/wide_text.h"

namespace {

// Does file work through Win32 handles, which open_file and replacement carry as integers. Locks,
// reads and writes of an open_file go through its keeper handle until close_file unlocks and
// closes it; append_bytes does not flush, so its bytes are durable only after sync_appended. The
// journal is a small separate file, flushed when created and emptied before it is deleted. A
// whole-file replacement runs from begin_replacement through write_replacement to
// commit_replacement or abandon_replacement, normally by way of a temporary file beside the
// target.
HANDLE handle_of(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Closes a handle on a path that already failed, keeping that failure's code.
void close_quietly(HANDLE handle)
{
    DWORD saved = GetLastError();
    CloseHandle(handle);
    SetLastError(saved);
}

bool write_all(HANDLE file, const char* bytes, std::size_t size)
{
    // WriteFile may take fewer bytes than asked: if 4 of 10 go out, the next round starts at byte
    // 4 with 6 left.
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(size), &put, nullptr)) return false;
        // A successful call that wrote nothing sets no error code and would loop forever, so it is
        // turned into a failure with a code of its own.
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

// Far beyond any data, so that the lock keeps saves apart without keeping
// anyone from the bytes (a lock on Windows forbids reading what it covers).
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

// Sharing delete access as well lets another process rename or delete the file while this handle
// is open, which replacing an open data file relies on.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Devices, pipes and directories all fail here, as does a file whose information cannot be read,
// and each leaves the same error code.
bool is_disk_file(HANDLE handle)
{
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return true;
        }
    }
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

std::string folder_of(const std::string& path)
{
    // "C:\data\a.txt" gives "C:\data", and a bare "a.txt" gives ".", the current folder.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

// Raw bytes at the end of the file: no line-end translation can touch a
// record. Other saves may open it too, and then wait for the lock.
bool open_for_saving(const std::string& path, open_file& file, bool)
{
    file = open_file{};
    HANDLE handle = CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // OPEN_ALWAYS succeeds for old and new files alike and tells them apart only by the last
    // error, so it must be read before another call changes it.
    file.created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!is_disk_file(handle)) {
        close_quietly(handle);
        return false;
    }
    // Both fields hold the same handle; close_file closes it once, through keeper.
    file.handle = file.keeper = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

open_outcome open_for_reading(const std::string& path, open_file& file)
{
    file = open_file{};
    // Backup semantics let a directory open too, so that it is reported as not_regular and not as
    // a failed open.
    HANDLE handle = CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? open_outcome::missing
                                                                              : open_outcome::failed;
    }
    if (!is_disk_file(handle)) {
        CloseHandle(handle);
        return open_outcome::not_regular;
    }
    file.keeper = reinterpret_cast<std::intptr_t>(handle);
    return open_outcome::opened;
}

lock_attempt try_lock(const open_file& file, bool exclusive)
{
    // The lock covers one byte at offset 0x7FFFFFFF00000000. close_file must name the same offset
    // and length, or the unlock does not match.
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    // With this flag a lock held elsewhere returns at once as busy; any waiting or retrying is up
    // to the caller.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle_of(file.keeper), flags, 0, 1, 0, &where)) return lock_attempt::taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? lock_attempt::busy : lock_attempt::failed;
}

// Tells whether path still leads to the file behind the open handle, by volume serial number and
// file index. It turns false once a replacement has been renamed over the path, and also when the
// path cannot be opened.
bool still_named_by(const open_file& file, const std::string& path)
{
    HANDLE named = CreateFileW(utf8_to_utf16(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION open{}, now{};
    bool same = GetFileInformationByHandle(handle_of(file.keeper), &open) &&
                GetFileInformationByHandle(named, &now) && open.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                open.nFileIndexHigh == now.nFileIndexHigh && open.nFileIndexLow == now.nFileIndexLow;
    // Closed only after the comparison: a file's index can be given to another file once it is
    // gone.
    CloseHandle(named);
    return same;
}

bool file_length(const open_file& file, unsigned long long& length)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(file.keeper), &size)) return false;
    length = static_cast<unsigned long long>(size.QuadPart);
    return true;
}

long long read_some(const open_file& file, char* buffer, std::size_t capacity)
{
    DWORD got = 0;
    // A request is cut to 0x40000000 bytes so that it fits a DWORD; the caller must call again for
    // the rest. A result of 0 means the end of the file, -1 a failure.
    DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    if (!ReadFile(handle_of(file.keeper), buffer, wanted, &got, nullptr)) return -1;
    return got;
}

bool truncate_and_sync(const open_file& file, unsigned long long length)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    HANDLE handle = handle_of(file.keeper);
    // SetEndOfFile cuts at the current position, so the move comes first; the flush makes the new
    // length durable. The position stays at length afterwards.
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle) && FlushFileBuffers(handle);
}

bool append_bytes(open_file& file, const char* bytes, std::size_t size)
{
    LARGE_INTEGER zero{};
    HANDLE handle = handle_of(file.keeper);
    // Moves to the end each time, since reading and truncating share this handle's position. A
    // failed write may already have added part of the bytes.
    return SetFilePointerEx(handle, zero, nullptr, FILE_END) && write_all(handle, bytes, size);
}

bool sync_appended(open_file& file)
{
    return FlushFileBuffers(handle_of(file.keeper)) != 0;
}

// Unlocked first: a lock left to the close ends only when the system gets to it.
bool close_file(open_file& file)
{
    if (file.keeper >= 0) {
        OVERLAPPED where{};
        where.OffsetHigh = lock_offset_high;
        UnlockFileEx(handle_of(file.keeper), 0, 1, 0, &where);
    }
    // An open_file that holds no handle counts as closed, so a second call does nothing and
    // succeeds.
    bool closed = file.keeper < 0 || CloseHandle(handle_of(file.keeper));
    file.handle = file.keeper = -1;
    return closed;
}

// NTFS logs a folder's entries with the files' own metadata.
bool sync_folder_of(const std::string&)
{
    return true;
}

journal_state read_journal(const std::string& path, const open_file&, std::string& text)
{
    // Opens a link itself instead of what it points to, so that the attribute check below can see
    // and refuse it.
    HANDLE file = CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return missing ? journal_state::missing : journal_state::unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A second hard link means that the same content is reachable under another name, so the link
    // count must be exactly 1.
    bool trusted = GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 &&
                   !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    // At most 64 bytes are taken, and a longer journal yields just its beginning. An empty one
    // still counts as read, with empty text.
    char buffer[64];
    DWORD got = 0;
    bool read = trusted && ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    close_quietly(file);
    if (!trusted) return journal_state::untrusted;
    if (!read) return journal_state::unreadable;
    text.assign(buffer, got);
    return journal_state::read;
}

bool create_journal(const std::string& path, std::string_view text)
{
    // CREATE_NEW fails if a journal already exists, so an earlier one is never overwritten.
    HANDLE file = CreateFileW(utf8_to_utf16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!write_all(file, text.data(), text.size()) || !FlushFileBuffers(file)) {
        close_quietly(file);
        return false;
    }
    return CloseHandle(file) != 0;
}

// Emptied and flushed before it goes: nothing makes a deletion durable here,
// and a journal that comes back after a power loss must then undo nothing.
bool remove_journal(const std::string& path)
{
    std::wstring name = utf8_to_utf16(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A journal that is already gone counts as removed, here and at the deletion below.
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool emptied = FlushFileBuffers(file) != 0;
    // The handle shares nothing, so it must be closed before DeleteFileW can open the name.
    if (!CloseHandle(file) || !emptied) return false;
    return DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Compares identity and not spelling, so two differing paths or hard links to one file match. If
// either path cannot be opened, the answer is false.
bool same_file(const std::string& one, const std::string& other)
{
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::string* paths[2] = {&one, &other};
    for (int i = 0; i < 2; ++i) {
        HANDLE file = CreateFileW(utf8_to_utf16(*paths[i]).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bool known = GetFileInformationByHandle(file, &info[i]) != 0;
        CloseHandle(file);
        if (!known) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

namespace {

// Must keep matching the names that begin_replacement makes.
constexpr const wchar_t* leftover_pattern = L".student-info-*.tmp";

// New files of exports that crashed; one that a running export holds open
// cannot be deleted, and stays.
void remove_leftovers(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + leftover_pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// True for names such as NUL that open as a device. A path that does not exist or cannot be opened
// gives false.
bool exists_as_other_than_disk_file(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool other = GetFileType(file) != FILE_TYPE_DISK;
    CloseHandle(file);
    return other;
}

}  // namespace

bool begin_replacement(const std::string& path, replacement& file)
{
    file = replacement{};
    file.target = path;
    std::wstring target = utf8_to_utf16(path);
    if (exists_as_other_than_disk_file(target)) {
        // A device cannot be renamed over, so it is written directly; temporary stays empty, which
        // is how commit_replacement and abandon_replacement recognise this case.
        HANDLE direct = CreateFileW(target.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        file.handle = reinterpret_cast<std::intptr_t>(direct);
        return direct != INVALID_HANDLE_VALUE;
    }
    std::wstring folder = utf8_to_utf16(folder_of(path));
    remove_leftovers(folder);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The temporary lies in the target's own folder, so the rename stays on one volume.
        // Process 4120 at tick 50000 tries .student-info-4120-50000.tmp, then the same with 50001.
        std::wstring name = folder + L"\\.student-info-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount() + attempt) + L".tmp";
        // DELETE access is what renaming through the handle needs, and sharing nothing keeps
        // another export's remove_leftovers from deleting the file.
        HANDLE created = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file.handle = reinterpret_cast<std::intptr_t>(created);
            file.temporary = utf16_to_utf8(name);
            return true;
        }
        // Only a name already taken is worth another try; other errors would come back for each
        // name.
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool write_replacement(replacement& file, std::string_view bytes)
{
    return write_all(handle_of(file.handle), bytes.data(), bytes.size());
}

namespace {

// The rename of an open file over another that others hold open too (the
// locked data file an edit replaces): Windows 10 does it with POSIX
// semantics. The structure is laid out by hand, as older headers lack its flags.
bool rename_open_file(HANDLE handle, const std::wstring& target)
{
    struct rename_information {
        DWORD flags;
        HANDLE root;
        DWORD length;
        WCHAR name[1];
    };
    constexpr DWORD replace_if_exists = 0x1, posix_semantics = 0x2;
    constexpr auto rename_information_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    std::size_t size = sizeof(rename_information) + target.size() * sizeof(WCHAR);
    // A wide string serves as the buffer, rounded up to hold size bytes: with a 24-byte structure
    // and 10 characters, size is 44 and the string has 23 units, 46 bytes.
    std::wstring storage(size / sizeof(WCHAR) + 1, L'\0');
    auto* info = reinterpret_cast<rename_information*>(&storage[0]);
    info->flags = replace_if_exists | posix_semantics;
    info->root = nullptr;
    // Counted in bytes, not characters, and without a terminator.
    info->length = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    target.copy(info->name, target.size());
    return SetFileInformationByHandle(handle, rename_information_ex, info, static_cast<DWORD>(size)) != 0;
}

}  // namespace

bool commit_replacement(replacement& file, open_file* replaced)
{
    HANDLE handle = handle_of(file.handle);
    // Given up first, so that a later abandon_replacement cannot close the handle a second time.
    file.handle = -1;
    if (file.temporary.empty()) return CloseHandle(handle) != 0;
    std::wstring temporary = utf8_to_utf16(file.temporary);
    std::wstring target = utf8_to_utf16(file.target);
    // The content must be on disk before the name changes, or a power loss could leave the
    // target's name on incomplete data.
    if (!FlushFileBuffers(handle)) {
        close_quietly(handle);
    } else if (rename_open_file(handle, target)) {
        return CloseHandle(handle) != 0;
    } else if (CloseHandle(handle) && (replaced == nullptr || close_file(*replaced)) &&
               MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DWORD saved = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(saved);
    return false;
}

void abandon_replacement(replacement& file)
{
    DWORD saved = GetLastError();
    // Closed before the deletion, as the temporary's handle shares nothing with other opens.
    if (file.handle >= 0) CloseHandle(handle_of(file.handle));
    if (!file.temporary.empty()) DeleteFileW(utf8_to_utf16(file.temporary).c_str());
    file.handle = -1;
    SetLastError(saved);
}
