// What std::terminate calls: libstdc++'s own handler names the exception that
// escaped, and to do so links in a C++ name demangler, a third of the
// program's own code and memory, for a case that never happens in this
// program (every exception it throws is caught). Without it, terminate
// simply aborts.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    std::abort();
}

}  // namespace __gnu_cxx
