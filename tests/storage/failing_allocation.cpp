// Preloaded into the program (LD_PRELOAD) by the tests of what it does when
// memory runs out: every allocation of at least FAILING_ALLOCATION_FROM bytes
// fails, as on a system out of memory, while smaller ones go to glibc's
// allocator as usual. Plain C calls only, so that it needs no C++ runtime of
// its own beside the program's.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size)
{
    const char* from = std::getenv("FAILING_ALLOCATION_FROM");
    if (from != nullptr && size >= std::strtoull(from, nullptr, 10)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
