// The console on Windows: the console input device, read one input record at
// a time with the input mode set to 0 for the wait. A console control event
// (Ctrl+Break, a parent's GenerateConsoleCtrlEvent, the window closing) ends
// the process from a thread of its own: the mode goes back and the chart's
// tail is written first.
#include "../key_table.h"
#include "../sys.h"

#include <windows.h>

namespace {

HANDLE console = INVALID_HANDLE_VALUE;

// What the stream must do before a control event ends the process.
void (*finish_output)() = nullptr;

// The mode found at the start of the wait, and whether it is still to be put
// back. The lock keeps the way out after a key and a control event's handler
// from putting it back and writing the tail at the same time.
DWORD saved_mode = 0;
bool mode_set    = false;
CRITICAL_SECTION leaving;

// The mode put back and the tail written, once, by whichever way out comes
// first; the stream writes nothing the second time.
void put_back() {
    EnterCriticalSection(&leaving);
    if (mode_set)
        SetConsoleMode(console, saved_mode);
    mode_set = false;
    if (finish_output)
        finish_output();
    LeaveCriticalSection(&leaving);
}

// Every event goes on to the default handling, which ends the process as it
// would have without this handler.
BOOL WINAPI on_control(DWORD) {
    put_back();
    return FALSE;
}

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

// Input mode 0 makes Ctrl+C a key, but not Ctrl+Break, nor an event that
// another program sends or the window's closing.
void console_open(void (*finish)()) {
    finish_output = finish;
    InitializeCriticalSection(&leaving);
    console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

void console_close() {
    if (console != INVALID_HANDLE_VALUE)
        CloseHandle(console);
    console = INVALID_HANDLE_VALUE;
}

// The handler is there for the wait only; the chart's tail goes out before
// it goes, as a control event after that would leave the tail unwritten.
int wait_key() {
    if (!GetConsoleMode(console, &saved_mode))
        return -1;
    mode_set = true;
    SetConsoleCtrlHandler(on_control, TRUE);
    int result = SetConsoleMode(console, 0) ? read_key() : -1;
    EnterCriticalSection(&leaving);
    if (mode_set && !SetConsoleMode(console, saved_mode))
        result = -1;
    mode_set = false;
    LeaveCriticalSection(&leaving);
    put_back();
    SetConsoleCtrlHandler(on_control, FALSE);
    return result;
}

} // namespace sys
