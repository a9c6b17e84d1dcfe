// The platform interface: everything the chart, the stream and start-up need
// from the system. Each platform implements it in its own directory.
#pragma once

#include <cstddef>

namespace sys {

// Whether standard output is a character device (console, terminal, null
// device, serial line), which decides the stream's buffering.
bool out_is_char_device();

// Prepares standard output for writing; called once at start-up.
void out_open(bool char_device);

// Writes all n bytes to standard output in one system write where the system
// takes them (short writes and interruptions are retried). 0 or -1.
int out_write(const char *bytes, std::size_t n);

// Opens the console input device for the key wait; the result is not tested,
// a missing console shows as a failing wait. finish_output writes what the
// output stream still holds: the wait calls it before it returns, and where
// a signal (on Windows a console control event) ends the process.
void console_open(void (*finish_output)());
void console_close();

// Waits for one key press on the console and returns its code: -1 when the
// console cannot be used, 0 for a key that types no character, else 1-255.
int wait_key();

} // namespace sys
