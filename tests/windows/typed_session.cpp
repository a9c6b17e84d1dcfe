// The program on keys typed for real: runs inside one Wine console (the
// console window, or the terminal console in xterm) and, for each key of
// the list, first lets the recorder show the records the console makes of
// the typed key, then starts the program in the same console, has the key
// typed again and checks its exit code and the input mode that a separate
// program reads afterwards. The typist outside (run_typed, with xdotool)
// follows the log: it types what a "record-keys" or "keys" line names.
//
// usage: typed_session PATH PROGRAM RECORDER MODE_PROBE KEYS DIFFERENCES LOG
#include "raw_mode_wait.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One key event record, as far as the key wait reads it; a field that is
// not compared is "*".
struct record_form {
    std::string vk, ch, state;
};

// One line of the key list: name, keys for xdotool, Num Lock state, the
// record a console host delivers for it, the exit code, and a key typed
// after it (for keys the wait skips) or "-".
struct typed_key {
    std::string name, keys, lock;
    record_form record;
    std::string code, then;
};

// One recorded difference: what Wine's console on this path delivered for
// the key, the exit code the program gave for that, whether the input mode
// was kept, and why.
struct difference {
    std::string path, name, kind;
    record_form record;
    std::string code, mode, note;
};

// Only the state bits the key wait reads: Alt, Ctrl, Shift, Num Lock.
constexpr unsigned long state_bits = 0x3F;

HANDLE console_in = INVALID_HANDLE_VALUE;
std::string log_path;
int passed = 0, failed = 0, differing = 0;

// Splits a line into words at blanks; from word `max` on, the rest of the
// line is one word (a note). 0: no limit.
std::vector<std::string> words(const std::string &line, std::size_t max) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        if (out.size() + 1 == max) {
            out.push_back(line.substr(i));
            break;
        }
        std::size_t end = line.find_first_of(" \t", i);
        if (end == std::string::npos)
            end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string read_file(const std::string &path) {
    std::string s;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    char buf[4096];
    DWORD n = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        s.append(buf, n);
    CloseHandle(h);
    return s;
}

// The lines of a file as words, comments (#) and blank lines left out.
std::vector<std::vector<std::string>> data_lines(const std::string &path, std::size_t max) {
    std::vector<std::vector<std::string>> out;
    std::string text = read_file(path), line;
    for (char c : text + "\n") {
        if (c != '\n') {
            if (c != '\r')
                line += c;
            continue;
        }
        std::vector<std::string> w = words(line, max);
        if (!w.empty() && w[0][0] != '#')
            out.push_back(w);
        line.clear();
    }
    return out;
}

// Appends one line to the log, which the typist reads as it grows.
void log_line(const std::string &line) {
    HANDLE h = CreateFileA(log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD n  = 0;
    std::string text = line + "\n";
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

// "cp:HEX" is the character U+HEX as the console's input code page writes
// it in one byte (as ReadConsoleInputA gives it); anything else is itself.
std::string resolve(const std::string &value) {
    if (value.rfind("cp:", 0) != 0)
        return value;
    auto wide = static_cast<wchar_t>(std::strtoul(value.c_str() + 3, nullptr, 16));
    char byte = 0;
    WideCharToMultiByte(GetConsoleCP(), 0, &wide, 1, &byte, 1, nullptr, nullptr);
    char text[8];
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned char>(byte));
    return text;
}

// A code given as "cp:HEX" is that character's byte, in decimal.
std::string resolve_code(const std::string &value) {
    if (value.rfind("cp:", 0) != 0)
        return value;
    return std::to_string(std::strtoul(resolve(value).c_str(), nullptr, 16));
}

bool field_matches(const std::string &want, const std::string &got) {
    return want == "*" || resolve(want) == got;
}

bool record_matches(const record_form &want, const record_form &got) {
    return field_matches(want.vk, got.vk) && field_matches(want.ch, got.ch) &&
           field_matches(want.state, got.state);
}

std::string show(const record_form &r) {
    if (r.vk == "none")
        return "no record";
    if (r.vk == "signal")
        return "no record: a Ctrl+C signal";
    return "vk=" + resolve(r.vk) + " ch=" + resolve(r.ch) + " state=" + r.state;
}

bool is_modifier(unsigned long vk) {
    const unsigned long modifiers[] = {VK_SHIFT,    VK_CONTROL,  VK_MENU,  VK_LSHIFT, VK_RSHIFT,
                                       VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU,  VK_NUMLOCK,
                                       VK_CAPITAL,  VK_SCROLL,   VK_LWIN,  VK_RWIN};
    for (unsigned long m : modifiers)
        if (vk == m)
            return true;
    return false;
}

// The record of the key itself in round `round` of the recorder's log: the
// first key-down that is not a modifier or lock key, state bits masked. When
// there is none, "signal" if the recorder got a Ctrl+C signal instead.
record_form delivered(int round) {
    std::string mark = "record " + std::to_string(round) + " down ";
    for (const std::vector<std::string> &w : data_lines(log_path, 0)) {
        std::string line;
        for (const std::string &s : w)
            line += s + " ";
        if (line.rfind(mark, 0) != 0)
            continue;
        unsigned long vk = 0, ch = 0, state = 0;
        if (std::sscanf(line.c_str() + mark.size(), "vk=%lx ch=%lx state=%lx", &vk, &ch, &state) !=
                3 ||
            is_modifier(vk))
            continue;
        char f[3][16];
        std::snprintf(f[0], sizeof f[0], "%02lx", vk);
        std::snprintf(f[1], sizeof f[1], "%02lx", ch);
        std::snprintf(f[2], sizeof f[2], "%04lx", state & state_bits);
        return {f[0], f[1], f[2]};
    }
    for (const std::vector<std::string> &w : data_lines(log_path, 0))
        if (w.size() == 3 && w[0] == "signal" && w[1] == std::to_string(round))
            return {"signal", "-", "-"};
    return {"none", "-", "-"};
}

// Starts a program on this console with this console's standard handles,
// or with standard output to `out` when that is given.
bool start(const std::string &command, PROCESS_INFORMATION &pi, HANDLE out = nullptr) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (out) {
        si.dwFlags    = STARTF_USESTDHANDLES;
        si.hStdInput  = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out;
        si.hStdError  = GetStdHandle(STD_ERROR_HANDLE);
    }
    std::string line = command;
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, out != nullptr, 0, nullptr,
                          nullptr, &si, &pi) != FALSE;
}

// Waits for a process started here, ends it when it takes longer, and
// closes its handles; its exit code.
DWORD finish(PROCESS_INFORMATION &pi, DWORD wait_ms, bool &in_time) {
    in_time = WaitForSingleObject(pi.hProcess, wait_ms) == WAIT_OBJECT_0;
    if (!in_time) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// The input mode as the project's probe, run in this console, reports it.
std::string probe_mode(const std::string &probe) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0))
        return "no pipe";
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION pi{};
    bool started = start("\"" + probe + "\"", pi, write_end);
    CloseHandle(write_end);
    std::string text;
    char buf[64];
    DWORD n = 0;
    while (started && ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0)
        text.append(buf, n);
    CloseHandle(read_end);
    if (!started)
        return "probe did not start";
    bool in_time = false;
    finish(pi, 10000, in_time);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// An exit code as the lists write it: a status such as STATUS_CONTROL_C_EXIT
// in hexadecimal. Beside codes the lists name "none": the key did not end
// the wait (an x typed after it did), and "hung": not even that.
std::string code_text(DWORD code) {
    if (code > 255 && code != 0xFFFFFFFF) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%lx", code);
        return text;
    }
    return std::to_string(static_cast<long>(static_cast<int>(code)));
}

void report(const char *status, const std::string &line) {
    log_line(std::string(status) + " " + line);
}

// Compares one key's outcome with the list and the recorded differences: a
// record other than a console host's is allowed only as recorded, and a
// recorded difference that is gone is a failure too (the data is stale).
void judge(const std::string &path, const typed_key &k, const record_form &got,
           const std::string &code, const std::string &mode_before, const std::string &mode_after,
           const std::vector<difference> &diffs) {
    std::string want_code    = resolve_code(k.code);
    std::string what         = path + ": " + k.name + " -> " + code + " (" + show(got) + ")";
    std::string mode         = mode_after == mode_before ? "kept" : "lost";
    std::string mode_text    = mode == "kept"
                                   ? "mode " + mode_after + " kept"
                                   : "input mode " + mode_before + " before, " + mode_after + " after";
    const difference *listed = nullptr;
    for (const difference &d : diffs)
        if (d.path == path && d.name == k.name)
            listed = &d;
    bool same_record = record_matches(k.record, got);
    if (same_record && !listed) {
        if (code == want_code && mode == "kept") {
            ++passed;
            report("ok  ", what + ", " + mode_text);
        } else {
            ++failed;
            report("FAIL",
                   what + ", " + mode_text + ", expected " + want_code + " and the mode kept");
        }
        return;
    }
    if (!listed) {
        ++failed;
        report("FAIL", what + ", " + mode_text + ": a console host delivers " + show(k.record) +
                           " (" + want_code + "); not a recorded difference");
        return;
    }
    if (same_record) {
        ++failed;
        report("FAIL", what + ": recorded as a difference, but the console now delivers a "
                              "console host's record");
        return;
    }
    if (!record_matches(listed->record, got) || code != listed->code || mode != listed->mode) {
        ++failed;
        report("FAIL", what + ", " + mode_text + ": the recorded difference is " +
                           show(listed->record) + " giving " + listed->code + ", mode " +
                           listed->mode);
        return;
    }
    ++differing;
    report("diff", what + ", " + mode_text + "; a console host delivers " + show(k.record) + " (" +
                       want_code + "); " + listed->kind + ": " + listed->note);
}

// A line of a list with the wrong number of columns fails the run rather
// than dropping a key.
void malformed(const char *list, const std::vector<std::string> &w) {
    std::string line;
    for (const std::string &s : w)
        line += " " + s;
    ++failed;
    log_line(std::string("FAIL ") + list + ": not a line of the list:" + line);
}

BOOL WINAPI ignore_control(DWORD) {
    return TRUE;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 8) {
        std::printf("usage: typed_session PATH PROGRAM RECORDER MODE_PROBE KEYS DIFFERENCES LOG\n");
        return 2;
    }
    std::string path = argv[1], program = argv[2], recorder = argv[3], probe = argv[4];
    log_path = argv[7];
    std::vector<typed_key> keys;
    for (const std::vector<std::string> &w : data_lines(argv[5], 0)) {
        if (w.size() == 8)
            keys.push_back({w[0], w[1], w[2], {w[3], w[4], w[5]}, w[6], w[7]});
        else
            malformed(argv[5], w);
    }
    std::vector<difference> diffs;
    for (const std::vector<std::string> &w : data_lines(argv[6], 9)) {
        if (w.size() == 9)
            diffs.push_back({w[0], w[1], w[2], {w[3], w[4], w[5]}, w[6], w[7], w[8]});
        else
            malformed(argv[6], w);
    }

    // Should the console raise Ctrl+C as a signal, it must end only the
    // program that reads it, not this session.
    SetConsoleCtrlHandler(ignore_control, TRUE);
    console_in =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_in == INVALID_HANDLE_VALUE || keys.empty()) {
        log_line("FAIL " + path + ": no console, or no keys in the list");
        log_line("done 0 passed, 1 failed");
        return 1;
    }
    log_line("start " + path + ": " + std::to_string(keys.size()) + " keys, input code page " +
             std::to_string(GetConsoleCP()) + ", input mode " + probe_mode(probe));

    bool numlock = false; // Xvfb starts with the lock off
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const typed_key &k = keys[i];
        std::string round  = std::to_string(i);
        std::string toggle;
        if ((k.lock == "on") != numlock) {
            toggle  = "Num_Lock ";
            numlock = !numlock;
        }

        // What the console makes of the key.
        FlushConsoleInputBuffer(console_in);
        PROCESS_INFORMATION pi{};
        bool in_time = false;
        if (start("\"" + recorder + "\" " + log_path + " " + round, pi)) {
            if (wait_for_raw_mode(console_in, pi.hProcess, 15000))
                log_line("record-keys " + round + " " + k.name + " " + toggle + k.keys);
            finish(pi, 15000, in_time);
        }
        log_line("recorded " + round);
        record_form got = delivered(static_cast<int>(i));

        // What the program makes of it.
        FlushConsoleInputBuffer(console_in);
        std::string mode_before = probe_mode(probe);
        std::string code        = "did not start";
        if (start("\"" + program + "\"", pi)) {
            bool waiting = wait_for_raw_mode(console_in, pi.hProcess, 15000);
            if (waiting) {
                log_line("keys " + round + " " + k.name + " " + k.keys +
                         (k.then == "-" ? "" : " " + k.then));
                code = "none";
                // Still waiting: end it with a key, as a user would. A
                // program ended from outside would leave Wine's console
                // with a read that nobody takes.
                if (WaitForSingleObject(pi.hProcess, 4000) == WAIT_OBJECT_0)
                    code.clear();
                else
                    log_line("keys " + round + " " + k.name + " x");
            }
            DWORD exit_code = finish(pi, 4000, in_time);
            if (!waiting)
                code = "never waited";
            else if (!in_time)
                code = "hung";
            else if (code.empty())
                code = code_text(exit_code);
        }
        std::string mode_after = probe_mode(probe);
        judge(path, k, got, code, mode_before, mode_after, diffs);
        // A program that was ended cannot put the mode back: spare the next.
        if (mode_after != mode_before)
            SetConsoleMode(console_in, std::strtoul(mode_before.c_str(), nullptr, 16));
    }
    log_line("done " + std::to_string(passed) + " passed, " + std::to_string(differing) +
             " differ as recorded, " + std::to_string(failed) + " failed");
    return failed == 0 ? 0 : 1;
}
