// The console on Windows: the console input device, read one input record at
// a time with the input mode set to 0 for the wait only.
#include "../key_table.h"
#include "../sys.h"

#include <windows.h>

namespace {

HANDLE console = INVALID_HANDLE_VALUE;

// The key event of an input record, or a release for anything that is not a
// key (mouse, focus, window and menu events), which the table skips.
key_event event_of(const INPUT_RECORD &record) {
    if (record.EventType != KEY_EVENT)
        return {false, 0, 0, 0};
    const KEY_EVENT_RECORD &k = record.Event.KeyEvent;
    return {k.bKeyDown != FALSE, k.wVirtualKeyCode, static_cast<std::uint8_t>(k.uChar.AsciiChar),
            static_cast<std::uint32_t>(k.dwControlKeyState)};
}

// Reads records until one gives a code; -1 when a read fails.
int read_key() {
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(console, &record, 1, &count))
            return -1;
        if (count == 0)
            continue;
        int code = key_code(event_of(record));
        if (code != key_skip)
            return code;
    }
}

} // namespace

namespace sys {

// No signal ends the wait on the console (its input mode 0 makes Ctrl+C a
// key), so the output is finished at exit as usual.
void console_open(void (*)()) {
    console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

void console_close() {
    if (console != INVALID_HANDLE_VALUE)
        CloseHandle(console);
    console = INVALID_HANDLE_VALUE;
}

int wait_key() {
    DWORD saved = 0;
    if (!GetConsoleMode(console, &saved))
        return -1;
    if (!SetConsoleMode(console, 0))
        return -1;
    int result = read_key();
    if (!SetConsoleMode(console, saved))
        result = -1;
    return result;
}

} // namespace sys
