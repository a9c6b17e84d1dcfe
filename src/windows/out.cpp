// Standard output on Windows: the process's standard output handle, written
// with WriteFile and never through the C run time's own streams.
#include "../sys.h"

#include <windows.h>

namespace {

HANDLE out_handle = INVALID_HANDLE_VALUE;

} // namespace

namespace sys {

bool out_is_char_device() {
    return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
}

void out_open(bool) {
    out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
}

int out_write(const char *bytes, std::size_t n) {
    while (n > 0) {
        DWORD written = 0;
        if (!WriteFile(out_handle, bytes, static_cast<DWORD>(n), &written, nullptr) || written == 0)
            return -1;
        bytes += written;
        n -= written;
    }
    return 0;
}

} // namespace sys
