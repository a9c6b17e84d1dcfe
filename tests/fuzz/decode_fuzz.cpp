// Fuzz target for the terminal decoder: whatever bytes arrive, it must ask
// for more with one of its waits or take a non-empty prefix no longer than
// its input, yield at most one key, never read past its input and never
// hang. The first input byte picks the options; the rest is what the
// terminal sent.
#include "decode/decoder.h"
#include "key_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace decode;

void require(bool ok) {
    if (!ok)
        std::abort();
}

// One call, checked against the contract.
decode_result checked(const unsigned char *bytes, std::size_t len, bool complete,
                      const decode_options &options) {
    // A copy of exactly len bytes, so that reading past it is caught.
    std::vector<unsigned char> exact(bytes, bytes + len);
    decode_result r = decode_key(exact.data(), len, complete, options);
    if (r.status == decoded::more) {
        require(!complete);
        require(r.wait_ms == lone_esc_wait_ms || r.wait_ms == string_introducer_wait_ms ||
                r.wait_ms == sequence_wait_ms || r.wait_ms == mouse_report_wait_ms);
    } else {
        require(r.used >= 1 && r.used <= len);
    }
    if (r.status == decoded::key) {
        int code = key_code(r.event);
        require(code == key_skip || (code >= 0 && code <= 255));
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    // Bit 0 the erase byte, bit 1 UTF-8, bit 2 the end of input, bits 3 on
    // the terminal's traits, any set of them.
    decode_options options{data[0] & 1 ? erase_byte::bs : erase_byte::del, (data[0] & 2) != 0,
                           static_cast<term_traits>(data[0] >> 3)};
    const unsigned char *bytes = data + 1;
    std::size_t len            = size - 1;

    // Every prefix, as the bytes might arrive one read at a time.
    for (std::size_t n = 1; n <= len && n <= 64; ++n)
        checked(bytes, n, (data[0] & 4) != 0, options);

    // The whole input consumed as the key wait does: each answer either
    // takes bytes or, at the end, is asked again with nothing more to come.
    std::size_t at = 0, steps = 0;
    while (at < len) {
        require(++steps <= len);
        decode_result r = checked(bytes + at, len - at, false, options);
        if (r.status == decoded::more)
            r = checked(bytes + at, len - at, true, options);
        at += r.used;
    }
    return 0;
}
