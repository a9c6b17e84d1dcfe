// The Windows build end to end: queues console input records with
// WriteConsoleInputA, starts the program on the same console, and checks its
// exit code, the console mode around it and the bytes it wrote.
//
// usage: console_runner PROGRAM [table|skips|rules|output|control]
#include "../chart_bytes.h"
#include "../key_cases.h"

#include "raw_mode_wait.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum class out_kind { null_device, file, message_pipe, console };

constexpr DWORD no_control = 0xFFFFFFFF;

struct run_setup {
    std::vector<INPUT_RECORD> queued;  // in the input queue before the program starts
    std::vector<INPUT_RECORD> in_wait; // written once the program is waiting
    out_kind out  = out_kind::null_device;
    bool detached = false; // started with no console at all
    std::string args;
    DWORD control  = no_control; // a console control event sent once the program is waiting
    bool own_group = false;      // started as a process group of its own, the event sent to it
};

struct outcome {
    bool finished     = false;
    DWORD code        = 0;
    DWORD mode_before = 0, mode_after = 0;
    bool saw_wait = false;       // the console mode went to 0 while it ran
    std::string during_wait;     // the file's contents while it waited
    std::string screen;          // the console window's text while it waited
    std::string output;          // all it wrote, for file and pipe
    std::vector<DWORD> messages; // the sizes of its writes, for the pipe
};

HANDLE console_in   = INVALID_HANDLE_VALUE;
const char *program = nullptr;
int passed = 0, failed = 0;

INPUT_RECORD key(bool down, WORD vk, unsigned char ch, DWORD state, WORD repeat = 1) {
    INPUT_RECORD r{};
    r.EventType                        = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown          = down;
    r.Event.KeyEvent.wRepeatCount      = repeat;
    r.Event.KeyEvent.wVirtualKeyCode   = vk;
    r.Event.KeyEvent.wVirtualScanCode  = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    r.Event.KeyEvent.uChar.AsciiChar   = static_cast<CHAR>(ch);
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

INPUT_RECORD press(WORD vk, unsigned char ch, DWORD state = 0) {
    return key(true, vk, ch, state);
}

INPUT_RECORD other_event(WORD type) {
    INPUT_RECORD r{};
    r.EventType = type;
    if (type == MOUSE_EVENT)
        r.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    if (type == FOCUS_EVENT)
        r.Event.FocusEvent.bSetFocus = TRUE;
    if (type == WINDOW_BUFFER_SIZE_EVENT)
        r.Event.WindowBufferSizeEvent.dwSize = {80, 25};
    return r;
}

void queue(const std::vector<INPUT_RECORD> &records) {
    if (records.empty())
        return;
    DWORD written = 0;
    WriteConsoleInputA(console_in, records.data(), static_cast<DWORD>(records.size()), &written);
}

HANDLE inheritable(HANDLE h) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

std::string read_file(const char *path) {
    std::string s;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD n = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        s.append(buf, n);
    CloseHandle(h);
    return s;
}

// The text of the console window, line by line.
std::string screen_text() {
    HANDLE h = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::string text;
    if (GetConsoleScreenBufferInfo(h, &info)) {
        SHORT width = info.dwSize.X;
        std::string line(static_cast<std::size_t>(width), ' ');
        for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
            DWORD got = 0;
            ReadConsoleOutputCharacterA(h, line.data(), static_cast<DWORD>(width), {0, y}, &got);
            text += line.substr(0, got) + "\n";
        }
    }
    CloseHandle(h);
    return text;
}

// Prints a line at once, so that a run watched through a log shows how far
// it has got.
void say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

outcome run(const run_setup &setup) {
    static int serial = 0;
    ++serial;
    outcome o;
    FlushConsoleInputBuffer(console_in);
    GetConsoleMode(console_in, &o.mode_before);
    queue(setup.queued);

    const char *out_path = "chart-out.tmp";
    char pipe_name[64];
    std::snprintf(pipe_name, sizeof pipe_name, "\\\\.\\pipe\\chart-test-%lu-%d",
                  GetCurrentProcessId(), serial);
    HANDLE null_in = inheritable(
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    HANDLE null_out = inheritable(
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    HANDLE pipe_server = INVALID_HANDLE_VALUE;
    HANDLE out         = null_out;
    if (setup.out == out_kind::file) {
        out = inheritable(CreateFileA(out_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, CREATE_ALWAYS, 0, nullptr));
    } else if (setup.out == out_kind::message_pipe) {
        // One message per write, so the reader sees the size of each write.
        pipe_server = CreateNamedPipeA(pipe_name, PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 0,
                                       65536, 0, nullptr);
        out         = inheritable(
                    CreateFileA(pipe_name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    } else if (setup.out == out_kind::console) {
        out = inheritable(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    }

    STARTUPINFOA si{};
    si.cb               = sizeof si;
    si.dwFlags          = STARTF_USESTDHANDLES;
    si.hStdInput        = null_in; // the wait must read the console, never standard input
    si.hStdOutput       = out;
    si.hStdError        = null_out;
    std::string command = std::string("\"") + program + "\" " + setup.args;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                        setup.detached ? DETACHED_PROCESS : 0, nullptr, nullptr, &si, &pi)) {
        std::printf("cannot start %s: error %lu\n", program, GetLastError());
        return o;
    }
    CloseHandle(null_in);
    CloseHandle(null_out);
    if (out != null_out)
        CloseHandle(out);
    if (!setup.detached) {
        o.saw_wait = wait_for_raw_mode(console_in, pi.hProcess, 10000);
        if (setup.out == out_kind::file)
            o.during_wait = read_file(out_path);
        if (setup.out == out_kind::console)
            o.screen = screen_text();
        queue(setup.in_wait);
        // To every process on the console, this runner too, which ignores it.
        if (setup.control != no_control && !GenerateConsoleCtrlEvent(setup.control, 0))
            say("cannot send control event " + std::to_string(setup.control) + ": error " +
                std::to_string(GetLastError()));
    }
    o.finished = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
    if (!o.finished) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &o.code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    GetConsoleMode(console_in, &o.mode_after);
    if (!o.finished) // a killed program cannot put the mode back; spare the next run
        SetConsoleMode(console_in, o.mode_before);

    if (setup.out == out_kind::file) {
        o.output = read_file(out_path);
        DeleteFileA(out_path);
    } else if (setup.out == out_kind::message_pipe) {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(pipe_server, buf, sizeof buf, &n, nullptr)) {
            o.messages.push_back(n);
            o.output.append(buf, n);
        }
        CloseHandle(pipe_server);
    }
    return o;
}

void check(bool ok, const std::string &name, const std::string &detail) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        say("FAIL " + name + ": " + detail);
    }
}

// Runs the program on queued records and checks its exit code and that the
// console mode is the same after it as before.
void expect_code(const std::string &name, const run_setup &setup, DWORD expected) {
    outcome o = run(setup);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "finished %d, exit code %lu (expected %lu), mode %lu -> %lu", o.finished, o.code,
                  expected, o.mode_before, o.mode_after);
    check(o.finished && o.code == expected && o.mode_before == o.mode_after, name, detail);
}

// Every row and modifier column of the key table, each queued before start.
void table_cases() {
    const unsigned char ch = 0xB5;
    for (const expected::table_row &r : expected::rows()) {
        int failed_before = failed;
        for (const expected::column &c : expected::columns) {
            int want = expected::entry_result(r.*c.entry, ch);
            run_setup setup;
            setup.queued = {press(r.vk, ch, c.state)};
            expect_code(r.key + "/" + c.name, setup, static_cast<DWORD>(want));
        }
        say((failed == failed_before ? "ok   " : "bad  ") + r.key);
    }
}

// Events that do not end the wait, each followed by the letter x.
void skip_cases() {
    // clang-format off
    const struct {
        const char *name;
        INPUT_RECORD record;
    } skipped[] = {
        {"release",                key(false, VK_RETURN, '\r', 0)},
        {"mouse_event",            other_event(MOUSE_EVENT)},
        {"focus_event",            other_event(FOCUS_EVENT)},
        {"buffer_size_event",      other_event(WINDOW_BUFFER_SIZE_EVENT)},
        {"menu_event",             other_event(MENU_EVENT)},
        {"lone_shift",             press(VK_SHIFT, 0, SHIFT_PRESSED)},
        {"lone_ctrl",              press(VK_CONTROL, 0, LEFT_CTRL_PRESSED)},
        {"lone_alt",               press(VK_MENU, 0, LEFT_ALT_PRESSED)},
        {"outside_table_no_char",  press(VK_PAUSE, 0)},
        {"char_entry_without_char", press('1', 0, LEFT_CTRL_PRESSED)},
        {"keypad_5_without_numlock", press(VK_CLEAR, 0)},
    };
    // clang-format on
    for (const auto &s : skipped) {
        run_setup setup;
        setup.queued = {s.record, press('X', 'x')};
        expect_code(std::string("skips/") + s.name, setup, 'x');
    }
}

void rule_cases() {
    // clang-format off
    const struct {
        const char *name;
        INPUT_RECORD record;
        DWORD expected;
    } rules[] = {
        {"outside_table_with_char",  press(VK_OEM_102, '<'),                             '<'},
        {"numlock_delete",           press(VK_DELETE, 0, NUMLOCK_ON),                    46},
        {"numlock_shift_delete",     press(VK_DELETE, 0, NUMLOCK_ON | SHIFT_PRESSED),    46},
        {"numlock_enhanced_delete",  press(VK_DELETE, 0, NUMLOCK_ON | ENHANCED_KEY),     46},
        {"delete_without_numlock",   press(VK_DELETE, 0, ENHANCED_KEY),                  0},
        {"alt_and_ctrl_take_alt",    press(VK_RETURN, '\n', LEFT_ALT_PRESSED | RIGHT_CTRL_PRESSED), 0},
        {"caps_lock_letter",         press('A', 'A', CAPSLOCK_ON),                       65},
        {"repeat_count_is_one_key",  key(true, 'A', 'a', 0, 5),                          97},
    };
    // clang-format on
    for (const auto &r : rules) {
        run_setup setup;
        setup.queued = {r.record};
        expect_code(std::string("rules/") + r.name, setup, r.expected);
    }
    // Typed during the wait, not before it: Ctrl+C is an ordinary key.
    run_setup ctrl_c;
    ctrl_c.in_wait = {press('C', 3, LEFT_CTRL_PRESSED), key(false, 'C', 3, LEFT_CTRL_PRESSED)};
    expect_code("rules/ctrl_c_during_the_wait", ctrl_c, 3);
    run_setup ctrl_shift_c;
    ctrl_shift_c.in_wait = {press('C', 3, LEFT_CTRL_PRESSED | SHIFT_PRESSED)};
    expect_code("rules/ctrl_shift_c_during_the_wait", ctrl_shift_c, 3);
    run_setup letter;
    letter.in_wait = {press('A', 'a')};
    expect_code("rules/letter_during_the_wait", letter, 'a');
    run_setup cyr;
    cyr.in_wait = {press('A', 0xE0)};
    expect_code("rules/high_letter_during_the_wait", cyr, 0xE0);
    run_setup minus;
    minus.in_wait = {press(VK_OEM_2, 0xB5, LEFT_CTRL_PRESSED)};
    expect_code("rules/char_during_the_wait", minus, 0xB5);
    run_setup enter;
    enter.in_wait = {press(VK_RETURN, '\r')};
    expect_code("rules/enter_during_the_wait", enter, 13);
    run_setup args;
    args.queued = {press(VK_ESCAPE, 27)};
    args.args   = "--help /? 255";
    expect_code("rules/arguments_are_ignored", args, 27);
}

void output_cases() {
    const std::string chart = expected_chart();
    {
        run_setup setup;
        setup.out     = out_kind::file;
        setup.in_wait = {press('Q', 'q')};
        outcome o     = run(setup);
        check(o.finished && o.code == 'q', "output/file_exit_code", std::to_string(o.code));
        check(o.output == chart, "output/file_is_the_chart",
              std::to_string(o.output.size()) + " bytes");
        check(o.saw_wait && o.during_wait == chart.substr(0, chart_written_before_the_wait()),
              "output/file_during_the_wait_ends_with_205",
              std::to_string(o.during_wait.size()) + " bytes");
    }
    {
        run_setup setup;
        setup.out    = out_kind::message_pipe;
        setup.queued = {press(VK_RETURN, '\r')};
        outcome o    = run(setup);
        std::string sizes;
        for (DWORD m : o.messages)
            sizes += std::to_string(m) + " ";
        check(o.finished && o.code == 13, "output/pipe_exit_code", std::to_string(o.code));
        check(o.output == chart, "output/pipe_is_the_chart",
              std::to_string(o.output.size()) + " bytes");
        std::vector<std::size_t> expected = buffered_chart_writes();
        check(o.messages == std::vector<DWORD>(expected.begin(), expected.end()),
              "output/pipe_write_sizes", sizes);
    }
    {
        run_setup setup;
        setup.out      = out_kind::file;
        setup.detached = true;
        outcome o      = run(setup);
        check(o.finished && o.code == 0xFFFFFFFF, "output/no_console_gives_minus_1",
              std::to_string(o.code));
        check(o.output == chart, "output/no_console_chart_still_written",
              std::to_string(o.output.size()) + " bytes");
    }
    {
        run_setup setup;
        setup.out     = out_kind::console;
        setup.in_wait = {press(VK_SPACE, ' ')};
        outcome o     = run(setup);
        check(o.finished && o.code == 32 && o.saw_wait && o.mode_before == o.mode_after,
              "output/console_exit_code", std::to_string(o.code));
        // Unbuffered: the last row is on the screen before the key is pressed.
        check(o.screen.find("254 = ") != std::string::npos &&
                  o.screen.find("253 = ") != std::string::npos,
              "output/console_shows_the_whole_chart_before_the_wait", o.screen);
    }
}

// A console control event during the wait, as a parent or another program
// on the console sends it, ends the program the way the console's default
// handling ends it, but the input mode goes back first and the file holds
// the whole chart. Each event Wine delivers to a console's processes.
void control_cases() {
    const std::string chart = expected_chart();
    // Wine refuses CTRL_BREAK_EVENT from GenerateConsoleCtrlEvent (invalid
    // handle), and no program can send CTRL_CLOSE_EVENT.
    const struct {
        const char *name;
        DWORD event;
    } events[] = {
        {"ctrl_c_event", CTRL_C_EVENT},
    };
    for (const auto &e : events) {
        run_setup setup;
        setup.out        = out_kind::file;
        setup.control    = e.event;
        outcome o        = run(setup);
        std::string name = std::string("control/") + e.name;
        check(o.finished && o.saw_wait, name + "_ends_the_program",
              "finished " + std::to_string(o.finished) + ", exit code " + std::to_string(o.code));
        check(o.mode_before == o.mode_after, name + "_puts_the_mode_back",
              std::to_string(o.mode_before) + " -> " + std::to_string(o.mode_after));
        check(o.output == chart, name + "_writes_the_whole_chart",
              std::to_string(o.output.size()) + " of " + std::to_string(chart.size()) + " bytes");
        say("     " + name + ": exit code " + std::to_string(o.code));
    }
}

// Ctrl+C must reach the program as a key; should the console raise a
// control event for it anyway, it must not end this runner.
BOOL WINAPI ignore_control(DWORD) {
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::printf("usage: console_runner PROGRAM [table|skips|rules|output|control]\n");
        return 2;
    }
    program           = argv[1];
    std::string group = argc > 2 ? argv[2] : "all";
    console_in =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_in == INVALID_HANDLE_VALUE) {
        std::printf("no console: run this inside a terminal\n");
        return 2;
    }
    SetConsoleCtrlHandler(ignore_control, TRUE);
    const struct {
        const char *name;
        void (*run)();
    } groups[] = {
        {"table", table_cases},   {"skips", skip_cases},      {"rules", rule_cases},
        {"output", output_cases}, {"control", control_cases},
    };
    for (const auto &g : groups)
        if (group == "all" || group == g.name)
            g.run();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
