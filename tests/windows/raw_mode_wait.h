// Shared by the Windows test programs that start codechart.exe on their
// own console.
#pragma once

#include <windows.h>

// Waits, polling every 5 ms for at most `ms`, until a program started on
// the console has set its input mode to 0 (it is waiting for a key); false
// if the program ended first or the time ran out.
inline bool wait_for_raw_mode(HANDLE console_in, HANDLE process, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        DWORD mode = 1;
        if (GetConsoleMode(console_in, &mode) && mode == 0)
            return true;
        if (WaitForSingleObject(process, 5) == WAIT_OBJECT_0)
            return false;
    }
    return false;
}
