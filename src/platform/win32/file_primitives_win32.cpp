// The file primitives on Windows: handles opened by UTF-16 names, LockFileEx,
// FlushFileBuffers, owners as security identifiers. Every failure leaves
// GetLastError as the failing call set it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "storage/file_primitives.h"
#include "platform/win32/wide_text.h"

namespace {

// native_file carries the HANDLE's bits as a value of its own type; open_path and duplicate make
// the opposite cast. Nothing is opened or counted here, so the result is good only as long as the
// file is.
HANDLE handle_of(native_file file)
{
    return reinterpret_cast<HANDLE>(file);
}

// Far beyond any data, so that the lock keeps saves apart without keeping
// anyone from the bytes (a lock on Windows forbids reading what it covers).
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

// Sharing for delete is what lets another handle rename or remove a file while this one is open;
// without it, replacing a file that somebody holds would be refused.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes and the owner of what is open are always asked for.
DWORD access_of(const open_request& request)
{
    // READ_CONTROL is what describe_owner needs to read the owner, and DELETE is what Windows
    // demands of a handle that rename_open_file renames. A handle's rights are fixed when it is
    // opened, so the caller has to announce the rename in the request.
    DWORD access = FILE_READ_ATTRIBUTES | READ_CONTROL | (request.renamed_while_open ? DELETE : 0);
    switch (request.access) {
    case file_access::read: return access | GENERIC_READ;
    case file_access::write: return access | GENERIC_WRITE;
    case file_access::read_write: break;
    }
    return access | GENERIC_READ | GENERIC_WRITE;
}

DWORD disposition_of(file_creation creation)
{
    switch (creation) {
    case file_creation::none: return OPEN_EXISTING;
    // CREATE_NEW fails when the name is taken, and failed_open turns that error into
    // open_status::exists.
    case file_creation::exclusive: return CREATE_NEW;
    case file_creation::if_missing: break;
    }
    return OPEN_ALWAYS;
}

// Reads the thread's last error, so it must run straight after the failed CreateFileW, before
// another call can replace the code. A missing folder on the way counts as missing, just as the
// file itself does.
open_status failed_open()
{
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return open_status::missing;
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? open_status::exists : open_status::failed;
}

// A link is seen here only when the handle was opened on the link itself; a followed link shows
// the attributes of its target.
bool is_disk_file(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return true;
    }
    // Finding a folder or a link is no failure to Windows and sets no error, so one is set here
    // for the message that will name the reason.
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
}

unsigned long long joined(DWORD high, DWORD low)
{
    // The cast comes before the shift, as a 32-bit value cannot be shifted by 32. High 1 and low 5
    // give 4294967296 + 5 = 4294967301.
    return static_cast<unsigned long long>(high) << 32 | low;
}

// Seconds since 1970 of a time in 100 ns steps since 1601.
long long unix_seconds(const FILETIME& time)
{
    constexpr unsigned long long steps_per_second = 10000000ULL;
    constexpr unsigned long long from_1601_to_1970 = 11644473600ULL;
    // The division drops the part of a second, and the subtraction is signed, so times before 1970
    // come out negative. For example, 116444736010000000 steps are 11644473601 seconds since 1601,
    // which gives 1.
    return static_cast<long long>(joined(time.dwHighDateTime, time.dwLowDateTime) / steps_per_second) -
           static_cast<long long>(from_1601_to_1970);
}

std::string sid_text(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    std::string out = utf16_to_utf8(text);
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is freed here once it has
    // been copied as UTF-8.
    LocalFree(text);
    return out;
}

// The owner where the file system keeps one (NTFS); none on FAT.
void describe_owner(HANDLE handle, file_identity& identity)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The owner is optional: a failure to read it leaves has_owner as it was and must not disturb
    // the last error, which is put back at the end.
    DWORD saved = GetLastError();
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS &&
        owner != nullptr) {
        // owner points into descriptor, so its text has to be made before the descriptor is freed.
        identity.owner = sid_text(owner);
        identity.has_owner = !identity.owner.empty();
    }
    if (descriptor != nullptr) LocalFree(descriptor);
    SetLastError(saved);
}

bool describe(HANDLE handle, file_identity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    DWORD type = GetFileType(handle);
    // The order matters: a link to a folder carries both attributes and must be reported as a
    // link.
    identity.kind = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? file_kind::link
                    : info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? file_kind::directory
                    : type == FILE_TYPE_DISK                           ? file_kind::regular
                                                                       : file_kind::other;
    identity.device = info.dwVolumeSerialNumber;
    // Together with the volume's serial number, the index tells whether two handles or paths lead
    // to the same file, whatever their names.
    identity.index = joined(info.nFileIndexHigh, info.nFileIndexLow);
    identity.links = info.nNumberOfLinks;
    identity.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified = unix_seconds(info.ftLastWriteTime);
    describe_owner(handle, identity);
    return true;
}

}  // namespace

open_status open_path(const std::string& path, const open_request& request, native_file& file)
{
    file = no_file;
    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Folders can therefore be opened
    // here too, and regular_only is what turns them away.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
    if (!request.follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(utf8_to_utf16(path).c_str(), access_of(request), share_all, nullptr,
                                disposition_of(request.creation), flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failed_open();
    if (request.regular_only && !is_disk_file(handle)) {
        kept_error failure;
        CloseHandle(handle);
        return open_status::not_regular;
    }
    file = reinterpret_cast<native_file>(handle);
    return open_status::opened;
}

bool duplicate(native_file file, native_file& copy)
{
    HANDLE process = GetCurrentProcess();
    HANDLE duplicated = nullptr;
    // With DUPLICATE_SAME_ACCESS the access argument of 0 is ignored. Both handles share one file
    // position, so reading or seeking through one moves the other, and each must be closed.
    bool done = DuplicateHandle(process, handle_of(file), process, &duplicated, 0, FALSE, DUPLICATE_SAME_ACCESS);
    copy = done ? reinterpret_cast<native_file>(duplicated) : no_file;
    return done;
}

bool close_handle(native_file file)
{
    return CloseHandle(handle_of(file)) != 0;
}

bool identity_of(native_file file, file_identity& identity)
{
    return describe(handle_of(file), identity);
}

bool identity_of_path(const std::string& path, bool follow_links, file_identity& identity)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // No right to the data is asked for, so a file whose contents may not be read can still be
    // described.
    HANDLE handle = CreateFileW(utf8_to_utf16(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, share_all, nullptr,
                                OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = describe(handle, identity);
    CloseHandle(handle);
    return known;
}

// The owner that the process's new files get.
std::string own_owner()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The owner structure and the identifier it points to both land in this buffer. An identifier
    // takes at most 68 bytes, so 256 are enough, and its text must be made while the buffer lives.
    char buffer[256];
    DWORD size = 0;
    std::string owner;
    if (GetTokenInformation(token, TokenOwner, buffer, sizeof buffer, &size)) {
        owner = sid_text(reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner);
    }
    CloseHandle(token);
    return owner;
}

bool is_shared_sticky_folder(const file_identity&)
{
    return false;
}

// Links are not followed by hand here.
bool link_target(const std::string&, std::string&)
{
    return false;
}

long long read_some(native_file file, char* buffer, std::size_t capacity)
{
    DWORD got = 0;
    // ReadFile counts in 32 bits. A capacity of 4 GiB would be cast to 0 and look like the end of
    // the file, so one call asks for 1 GiB at most; the caller reads on until it gets 0, and -1
    // means failure.
    DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    if (!ReadFile(handle_of(file), buffer, wanted, &got, nullptr)) return -1;
    return got;
}

bool rewind(native_file file)
{
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle_of(file), zero, nullptr, FILE_BEGIN) != 0;
}

bool write_all(native_file file, std::string_view bytes)
{
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD put = 0;
        DWORD wanted = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        if (!WriteFile(handle_of(file), next, wanted, &put, nullptr)) return false;
        // A write that succeeds without taking a byte would repeat this loop forever. It is
        // treated as a full disk, with an error set because WriteFile set none.
        if (put == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        next += put;
        left -= put;
    }
    return true;
}

bool append_all(native_file file, std::string_view bytes)
{
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle_of(file), zero, nullptr, FILE_END) && write_all(file, bytes);
}

bool truncate_to(native_file file, unsigned long long length)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    HANDLE handle = handle_of(file);
    // SetEndOfFile cuts at the current position, so the seek has to come first. The position stays
    // at length, and a length beyond the end makes the file longer.
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

bool sync(native_file file)
{
    return FlushFileBuffers(handle_of(file)) != 0;
}

lock_attempt try_lock(native_file file, bool exclusive)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    // One byte is locked, at offset 0x7FFFFFFF00000000; Windows allows locks past the end of a
    // file. The call returns at once, and a lock held elsewhere shows as ERROR_LOCK_VIOLATION,
    // hence busy.
    if (LockFileEx(handle_of(file), flags, 0, 1, 0, &where)) return lock_attempt::taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? lock_attempt::busy : lock_attempt::failed;
}

void unlock(native_file file)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    // The offset and length must be exactly those try_lock used, since Windows does not release
    // part of a range or a different one.
    UnlockFileEx(handle_of(file), 0, 1, 0, &where);
}

// Permissions are the folder's to give here, and owners the system's.
bool set_mode(native_file, unsigned)
{
    return true;
}

void set_owner(native_file, const file_identity&) {}

removal remove_path(const std::string& path)
{
    if (DeleteFileW(utf8_to_utf16(path).c_str())) return removal::removed;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? removal::missing : removal::failed;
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
    // The structure already counts one character of the name, which leaves room for the closing
    // zero. On 64-bit Windows it takes 24 bytes, so a target of 10 characters needs 24 + 20 = 44,
    // and storage gets 23 wide characters, 46 bytes, all zero at first.
    std::size_t size = sizeof(rename_information) + target.size() * sizeof(WCHAR);
    std::wstring storage(size / sizeof(WCHAR) + 1, L'\0');
    auto* info = reinterpret_cast<rename_information*>(&storage[0]);
    info->flags = replace_if_exists | posix_semantics;
    info->root = nullptr;
    // The length is in bytes and leaves out the closing zero: 20 for 10 characters.
    info->length = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    target.copy(info->name, target.size());
    return SetFileInformationByHandle(handle, rename_information_ex, info, static_cast<DWORD>(size)) != 0;
}

}  // namespace

// Without the rename of an open file (before Windows 10, wine), the file is
// closed and renamed by name; that rename fails while any other program has
// the target open, so nothing is lost.
bool rename_over(native_file from_file, const std::string& from, const std::string& to, native_file* held)
{
    HANDLE handle = handle_of(from_file);
    std::wstring target = utf8_to_utf16(to);
    // from_file is closed on every path through this function, whatever it returns, so the caller
    // must not use or close it again. When this rename works, held is left open and unchanged.
    if (rename_open_file(handle, target)) return CloseHandle(handle) != 0;
    if (!CloseHandle(handle)) return false;
    // MoveFileExW cannot replace a target that this program itself still holds open, so held is
    // given up first, and any lock taken through it goes too. It becomes no_file so that the
    // caller does not close it twice.
    if (held != nullptr && *held != no_file) {
        bool closed = CloseHandle(handle_of(*held)) != 0;
        *held = no_file;
        if (!closed) return false;
    }
    // Write-through makes the call return only once the move is on disk. Copying is not allowed
    // for, so a move to another volume fails instead of becoming a copy.
    return MoveFileExW(utf8_to_utf16(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

link_status make_hard_link(const std::string& existing, const std::string& name)
{
    // Windows takes the new name first and the existing file second, the reverse of this
    // function's order.
    if (CreateHardLinkW(utf8_to_utf16(name).c_str(), utf8_to_utf16(existing).c_str(), nullptr)) {
        return link_status::made;
    }
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return link_status::exists;
    // FAT and network shares have no hard links; wine reports a Unix file
    // system's refusal as access denied.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
    case ERROR_ACCESS_DENIED: return link_status::unsupported;
    default: break;
    }
    return link_status::failed;
}

bool list_folder(const std::string& folder, std::vector<std::string>& names)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((utf8_to_utf16(folder) + L"\\*").c_str(), &found);
    // A folder with nothing to match is a success with no names added, while a folder that does
    // not exist gives ERROR_PATH_NOT_FOUND and so false.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(utf16_to_utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// NTFS logs a folder's entries with the files' own metadata.
bool sync_folder(const std::string&)
{
    return true;
}

std::string folder_of(const std::string& path)
{
    // Windows accepts both separators, so the last of either kind ends the folder: "data/a.txt"
    // gives "data", and a bare "a.txt" gives ".", the current folder.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string path_in(const std::string& folder, const std::string& name)
{
    return folder + "\\" + name;
}

unsigned long last_error_code()
{
    // Read this before any cleanup that calls Windows, and hand the value to restore_error_code
    // afterwards, so that the message names the first failure.
    return GetLastError();
}

void restore_error_code(unsigned long code)
{
    SetLastError(static_cast<DWORD>(code));
}
