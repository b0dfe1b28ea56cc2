/*
 * Appends records to a data file so that a save either lands whole or is taken back, and reads,
 * compares and replaces whole files. An append takes the lock, cuts off what an unfinished save
 * left, notes the file's length in a journal beside it, writes, flushes, and removes the journal
 * last. The journal on disk is thus the state shared between one run and the next: while it
 * exists, bytes past its length do not count. The whole-file functions take no lock and keep no
 * journal, and report most failures as Windows error text.
 */
#include <windows.h>

#include <string>

#include "console/windows_errors.h"
#include "storage/data_file.h"
#include "storage/file_access.h"
#include "storage/journal.h"

namespace {

bool write_all(HANDLE file, const char* bytes, std::size_t size)
{
    // WriteFile may take fewer bytes than asked, so the loop goes on from where it stopped; a
    // successful write of zero bytes counts as failure, or the loop would never end. Size zero
    // writes nothing and succeeds.
    while (size > 0) {
        DWORD put = 0;
        if (!WriteFile(file, bytes, static_cast<DWORD>(size), &put, nullptr) || put == 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

// SetEndOfFile cuts at the current position, so a failed move has to stop the chain before it;
// otherwise the file would be cut wherever the pointer stood.
bool cut_back(HANDLE file, LARGE_INTEGER length)
{
    return SetFilePointerEx(file, length, nullptr, FILE_BEGIN) && SetEndOfFile(file) && FlushFileBuffers(file);
}

}  // namespace

namespace {

// Far beyond any data, so that the lock keeps other saves out without keeping
// readers (a lock on Windows forbids reading the bytes it covers) from the file.
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

bool lock_exclusively(HANDLE file)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the other holder lets go. It covers
    // one byte, and unlock must name the same offset and length.
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != 0;
}

void unlock(HANDLE file)
{
    OVERLAPPED where{};
    where.OffsetHigh = lock_offset_high;
    UnlockFileEx(file, 0, 1, 0, &where);
}

bool read_small_file(const std::string& path, std::string& text, bool& missing)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Tells an absent file from one that cannot be opened: the first means there is nothing to
        // recover, the second stops the save.
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    char buffer[64];
    DWORD got = 0;
    bool read = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    CloseHandle(file);
    text.assign(buffer, got);
    return read;
}

bool remove_journal(const std::string& journal)
{
    // A journal already gone counts as removed.
    return DeleteFileA(journal.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool write_journal(const std::string& journal, LARGE_INTEGER length)
{
    HANDLE file = CreateFileA(journal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text = journal_text(static_cast<unsigned long long>(length.QuadPart));
    bool written = write_all(file, text.data(), text.size()) && FlushFileBuffers(file);
    // CloseHandle stands first so that the handle is closed even when the write failed.
    return CloseHandle(file) && written;
}

bool recover_from_journal(HANDLE file, const std::string& journal)
{
    std::string text;
    bool missing = false;
    if (!read_small_file(journal, text, missing)) return missing;
    unsigned long long length = 0;
    LARGE_INTEGER size{};
    // With a journal length of 1000, a file of 1250 bytes is cut to 1000, while one of 800 is left
    // as it is. A journal that does not parse cuts nothing either; in both cases it is then
    // removed.
    if (parse_journal(text, length) && GetFileSizeEx(file, &size) &&
        length <= static_cast<unsigned long long>(size.QuadPart)) {
        LARGE_INTEGER back{};
        back.QuadPart = static_cast<LONGLONG>(length);
        // The journal stays when the cut fails, so the next save tries again.
        if (!cut_back(file, back)) return false;
    }
    return remove_journal(journal);
}

save_result save_locked(HANDLE file, const std::string& path, const char* bytes, std::size_t size)
{
    std::string journal = journal_path(path);
    LARGE_INTEGER before{};
    LARGE_INTEGER zero{};
    if (!recover_from_journal(file, journal) || !GetFileSizeEx(file, &before) ||
        (size > 0 && !write_journal(journal, before))) {
        return save_result::write_failed;
    }
    // An empty save still recovers from an old journal, but writes none of its own.
    if (size == 0) return save_result::saved;
    bool written = SetFilePointerEx(file, zero, nullptr, FILE_END) && write_all(file, bytes, size) &&
                   FlushFileBuffers(file);
    // The records are flushed before the journal goes. If it cannot be removed the save is undone,
    // since the next one would cut these records off.
    if (written && remove_journal(journal)) return save_result::saved;
    // Only after a successful cut may the journal go; until then it is what marks the partial
    // records as unfinished.
    if (cut_back(file, before)) remove_journal(journal);
    return save_result::write_failed;
}

}  // namespace

save_result append_records(const char* path, const student* records, int record_count)
{
    // Raw bytes at the end of the file: no line-end translation can touch a
    // record. Other saves may open it too, and then wait for the lock.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return save_result::cannot_open;
    // Opening a path can also yield a device or a pipe, which has no length to go back to.
    if (GetFileType(file) != FILE_TYPE_DISK || !lock_exclusively(file)) {
        CloseHandle(file);
        return save_result::cannot_open;
    }
    const char* bytes = reinterpret_cast<const char*>(records);
    std::size_t size = sizeof(student) * static_cast<std::size_t>(record_count);
    save_result result = save_locked(file, path, bytes, size);
    unlock(file);
    // A failed close turns success into failure, but leaves an earlier failure as it was.
    if (!CloseHandle(file) && result == save_result::saved) result = save_result::write_failed;
    return result;
}

namespace {

std::wstring wide_path(const std::string& utf8)
{
    // The first call only measures. The length is passed explicitly, so no terminating zero is
    // counted: the two UTF-8 bytes C3 A9 give a size of 1.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

}  // namespace

// Appends to what bytes already holds, and on a failed read leaves there what came before the
// failure.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason)
{
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = windows_error_text(GetLastError());
        return false;
    }
    char chunk[65536];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got > 0) bytes.append(chunk, got);
    if (!ok) reason = windows_error_text(GetLastError());
    CloseHandle(file);
    return ok;
}

// Compares volume and file index rather than text, so two spellings or hard links of one file
// match. False also when either path cannot be opened.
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
    // The new content is built beside the target, on the same volume, so that a rename can put it
    // in place; until then the old file is untouched.
    std::wstring temporary = target + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = windows_error_text(GetLastError());
        return false;
    }
    bool written = write_all(file, bytes.data(), bytes.size()) && FlushFileBuffers(file);
    // Taken at once, because CloseHandle and DeleteFileW may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (written && !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        reason = windows_error_text(error);
    }
    return written;
}
