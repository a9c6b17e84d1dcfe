/*
 * Turns character codes into US-layout key events, by arithmetic for letters and digits and by
 * table search for punctuation and special control bytes; character_key picks the path by range.
 */
#include "characters.h"

#include "key_tables.h"

namespace decode::characters {

key_event printable(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return {true, static_cast<std::uint16_t>(vk_a + (c - 'a')), c, 0};
    if (c >= 'A' && c <= 'Z')
        return {true, static_cast<std::uint16_t>(vk_a + (c - 'A')), c, shift_held};
    if (c >= '0' && c <= '9')
        return {true, static_cast<std::uint16_t>(vk_0 + (c - '0')), c, 0};
    // The index is the digit: '%' at 5 gives vk_0 + 5 with Shift.
    for (int d = 0; d < 10; ++d)
        if (tables::us_digit_symbols[d] == c)
            return {true, static_cast<std::uint16_t>(vk_0 + d), c, shift_held};
    for (const tables::us_key &k : tables::us_punctuation) {
        // Space fills both columns, so testing plain first keeps Shift off it.
        if (k.plain == c)
            return {true, k.vk, c, 0};
        if (k.shifted == c)
            return {true, k.vk, c, shift_held};
    }
    return {true, 0, c, 0};
}

// The rest are Ctrl with a letter.
key_event control(unsigned char c) {
    for (const tables::control_key &k : tables::control_keys)
        if (k.byte == c)
            return {true, k.vk, c, k.state};
    // 0x03 gives vk_a + 2, Ctrl+C; 0x00 would land below vk_a, so the table goes first.
    return {true, static_cast<std::uint16_t>(vk_a + (c - 1)), c, left_ctrl};
}

std::uint8_t byte_of(long cp) {
    // Without the bound, 0x141 would be cut to 0x41, 'A'.
    return cp > 0 && cp <= 0xFF ? static_cast<std::uint8_t>(cp) : 0;
}

// Backspace by its byte: a report's Ctrl+H names the letter (104) instead.
key_event character_key(long cp) {
    // Tested before the control range, whose table adds Ctrl to 0x08.
    if (cp == 0x08 || cp == 0x7F)
        return {true, vk_back, 8, 0};
    if (cp >= 0 && cp < 0x20)
        return control(static_cast<unsigned char>(cp));
    if (cp >= 0x20 && cp < 0x7F)
        return printable(static_cast<unsigned char>(cp));
    return {true, 0, byte_of(cp), 0};
}

} // namespace decode::characters
