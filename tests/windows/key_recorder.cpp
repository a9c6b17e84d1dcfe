// Prints the key event records the console delivers, one line each, to the
// file named on the command line: what a console host made of a real key.
// Reads with the input mode at 0, as the key wait does, until the letter q
// is pressed, and puts the mode back.
//
// usage: key_recorder LOG ROUND
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Modifier and lock keys, which come before and around the key itself.
bool is_modifier(WORD vk) {
    const WORD modifiers[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_LSHIFT, VK_RSHIFT,
                              VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU,  VK_NUMLOCK,
                              VK_CAPITAL,  VK_SCROLL,   VK_LWIN,  VK_RWIN};
    for (WORD m : modifiers)
        if (vk == m)
            return true;
    return false;
}

HANDLE log_file   = INVALID_HANDLE_VALUE;
const char *round = "";

// Appends one line to the log, which the typist reads as it grows.
void log_line(const char *line) {
    DWORD n = 0;
    WriteFile(log_file, line, static_cast<DWORD>(std::strlen(line)), &n, nullptr);
}

// A console that turns Ctrl+C into a signal even with the mode at 0 shows
// here: the event is logged and the recording goes on.
BOOL WINAPI log_control(DWORD event) {
    char line[64];
    std::snprintf(line, sizeof line, "signal %s %lu\nseen %s\n", round, event, round);
    log_line(line);
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    round     = argv[2];
    log_file  = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetConsoleCtrlHandler(log_control, TRUE);
    DWORD saved = 0;
    if (log_file == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &saved) || !SetConsoleMode(in, 0))
        return 2;
    bool seen = false;
    char line[160];
    for (;;) {
        INPUT_RECORD r;
        DWORD count = 0;
        if (!ReadConsoleInputA(in, &r, 1, &count)) {
            std::snprintf(line, sizeof line, "read-failed %s error %lu\n", round, GetLastError());
            log_line(line);
            break;
        }
        if (count == 0 || r.EventType != KEY_EVENT)
            continue;
        const KEY_EVENT_RECORD &k = r.Event.KeyEvent;
        auto ch                   = static_cast<unsigned char>(k.uChar.AsciiChar);
        // The end mark, typed once the key has been seen or waited for.
        if (k.bKeyDown && k.wVirtualKeyCode == 'Q' && ch == 'q')
            break;
        std::snprintf(line, sizeof line, "record %s %s vk=%02x ch=%02x state=%04lx scan=%02x\n",
                      round, k.bKeyDown ? "down" : "up", k.wVirtualKeyCode, ch, k.dwControlKeyState,
                      k.wVirtualScanCode);
        log_line(line);
        if (k.bKeyDown && !is_modifier(k.wVirtualKeyCode) && !seen) {
            seen = true;
            std::snprintf(line, sizeof line, "seen %s\n", round);
            log_line(line);
        }
    }
    SetConsoleMode(in, saved);
    CloseHandle(in);
    CloseHandle(log_file);
    return 0;
}
