// Start-up and exit around main, as a C run time would do them: the stream
// properties of standard output and the console handle are fixed before the
// chart runs, and closed and flushed after main returns.
#include "out_stream.h"
#include "sys.h"

namespace {

[[gnu::constructor]] void start_up() {
    bool char_device = sys::out_is_char_device();
    sys::out_open(char_device);
    out::start(char_device);
    sys::console_open(out::finish);
}

[[gnu::destructor]] void shut_down() {
    sys::console_close();
    out::finish();
}

} // namespace
