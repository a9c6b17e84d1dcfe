// The one check every decoder table runs: the first key of the bytes, how
// many bytes it takes, and its code through the key table; or, with `more`,
// how long it waits for the next byte.
#include "decode_case.h"

namespace {

TEST_P(decoder, decodes_the_first_key) {
    const decode_case &c = GetParam();
    auto *bytes          = reinterpret_cast<const unsigned char *>(c.bytes.data());
    decode_result r      = decode_key(bytes, c.bytes.size(), c.complete, c.options);
    ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(c.status));
    EXPECT_EQ(r.used, c.used);
    EXPECT_EQ(r.wait_ms, c.wait_ms);
    if (c.status == decoded::key) {
        EXPECT_EQ(key_code(r.event), c.code);
        EXPECT_EQ(r.event.vk, c.vk);
    }
}

} // namespace
