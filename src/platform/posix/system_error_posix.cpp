#include <cstring>

#include "text/system_error.h"

std::string system_error_text(unsigned long code)
{
    return std::strerror(static_cast<int>(code));
}
