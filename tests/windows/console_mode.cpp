// Prints the console's input mode in hexadecimal on standard output: run in
// a console after another program, it shows whether that program put the
// mode back.
#include <windows.h>

#include <cstdio>

int main() {
    HANDLE in  = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        std::printf("no console\n");
        return 1;
    }
    std::printf("0x%lx\n", mode);
    return 0;
}
