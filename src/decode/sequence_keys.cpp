// The lookups: a parsed sequence's parts against the key tables. The tables
// say what the bytes mean; the code here only reads the parameters.
#include "sequence_keys.h"

#include "characters.h"
#include "key_tables.h"

namespace decode {

namespace {

using namespace tables;

// The key tables' bit for the sequence's introducer.
unsigned char introducer_bit(const sequence &s) {
    return s.intro == introducer::csi ? in_csi : s.intro == introducer::ss3 ? in_ss3 : in_linux;
}

// Modifier bits of an xterm-style parameter: 1 + Shift 1, Alt 2, Ctrl 4,
// (Super 8, Hyper 16, Meta 32: no console counterpart), Caps Lock 64 and
// Num Lock 128, the lock bits only from the kitty protocol.
std::uint32_t modifier_state(long m) {
    if (m < 1)
        return 0;
    unsigned long bits  = static_cast<unsigned long>(m - 1);
    std::uint32_t state = 0;
    if (bits & 1)
        state |= shift_held;
    if (bits & 2)
        state |= left_alt;
    if (bits & 4)
        state |= left_ctrl;
    if (bits & 64)
        state |= capslock_on;
    if (bits & 128)
        state |= numlock_on;
    return state;
}

// Whether the event type of a kitty modifier field (1 press, 2 repeat, 3
// release; missing is a press) counts as a press: a repeat does, as the
// console delivers an autorepeat as another key-down.
bool pressed(long event_type) {
    return event_type != 3;
}

// A key whose character is beyond U+00FF, with whatever modifiers: it has
// no one-byte code, like a letter key of a layout whose letter has none.
key_event beyond_latin1(bool down) {
    return {down, vk_a, 0, 0};
}

// xterm's modifyOtherKeys: `CSI 27 ; mods ; code ~`, code being the
// character the key would type with Shift but without Ctrl or Alt.
key_event other_key(const sequence &s) {
    if (s.at(2) > 0xFF)
        return beyond_latin1(true);
    key_event e        = characters::character_key(s.at(2));
    std::uint32_t mods = modifier_state(s.at(1));
    e.state |= mods;
    if (mods & (any_ctrl | any_alt))
        e.ch = 0; // the console types no character for such a combination
    return e;
}

// The kitty protocol's `CSI code[:shifted[:base]] [; mods[:event] [; text]] u`.
bool kitty_report(const sequence &s, key_event &key) {
    long code = s.at(0), shifted = s.at(0, 1), base = s.at(0, 2), text = s.at(2);
    if (code < 0)
        return false;
    std::uint32_t state = modifier_state(s.at(1));
    bool down           = pressed(s.at(1, 1));
    // Ctrl makes a key type none of its text; so does Alt a functional key,
    // as the console composes Alt's keypad digits into a character that
    // comes with Alt's release, not with the digit.
    bool typing = !(state & (any_ctrl | any_alt));
    for (const kitty_key &k : kitty_keys)
        if (k.code == code) {
            std::uint8_t ch = 0;
            if (typing)
                ch = text >= 0 ? characters::byte_of(text) : static_cast<std::uint8_t>(k.ch);
            key = {down, k.vk, ch, state};
            return true;
        }
    if (code >= kitty_f13 && code <= kitty_f35) {
        long vk = code <= kitty_f24 ? vk_f13 + (code - kitty_f13) : 0;
        key     = {down, static_cast<std::uint16_t>(vk), 0, state};
        return true;
    }
    if (code >= kitty_private_use)
        return false; // keys the console has no code for
    if (base < 0 && code > 0xFF) {
        key = beyond_latin1(down);
        return true;
    }
    // A key that types text: the physical key is the US-layout key (base),
    // the character what it typed; without the text, the shifted key with
    // Shift and the capital with Caps Lock. Alt keeps the character, as the
    // console reports it with Alt held and the legacy `ESC é` carries it:
    // the key table's Alt column decides what it gives.
    key_event e     = characters::character_key(base >= 0 ? base : code);
    std::uint8_t ch = 0;
    if (text >= 0)
        ch = characters::byte_of(text);
    else if (!(state & any_ctrl)) {
        long typed = (state & shift_held) && shifted >= 0 ? shifted : code;
        if ((state & capslock_on) && typed >= 'a' && typed <= 'z')
            typed -= 'a' - 'A';
        ch = characters::byte_of(typed);
    }
    key = {down, e.vk, ch, state};
    return true;
}

// `CSI n ~`, rxvt's `CSI n $`, `CSI n ^`, `CSI n @` and Sun's `CSI n z`.
bool numbered_form(const sequence &s, const csi_final &f, key_event &key) {
    if (s.final == '~' && s.at(0) == other_key_number && s.count >= 3) {
        key = other_key(s);
        return true;
    }
    std::uint32_t mods = f.modifier_parameter ? modifier_state(s.at(1)) : f.state;
    bool down          = f.modifier_parameter ? pressed(s.at(1, 1)) : true;
    for (const numbered_key &k : numbered_keys)
        if (k.number == s.at(0)) {
            key = {down, k.vk, 0, k.state | mods};
            return true;
        }
    return false;
}

// One number and a final byte: st's `CSI 4 h`.
bool number_form(const sequence &s, key_event &key) {
    for (const number_key &k : number_keys)
        if (k.final == s.final && k.number == s.at(0) && s.count == 1) {
            key = {true, k.vk, 0, k.state};
            return true;
        }
    return false;
}

// Whether a sequence has the parameters a final-byte key takes. A key that
// takes modifiers only has them in xterm's form, `CSI 1 ; m X` with a
// modifier: its final byte alone, or with other numbers, is another key or
// a control function.
bool fits(params with, const sequence &s) {
    switch (with) {
    case params::bare:
        return s.count == 0;
    case params::mods:
        return true;
    case params::only_mods:
        return s.count == 2 && s.at(0) == 1 && s.at(1) >= 2;
    }
    return false;
}

// A key named by its final byte. The modifiers are the second parameter of
// a CSI (`CSI 1 ; 5 A`) and the last one of an SS3 (konsole's `SS3 5 P`).
bool final_byte_key(const sequence &s, key_event &key) {
    unsigned char where = introducer_bit(s);
    int modifier_field  = s.intro == introducer::ss3 && s.count > 0 ? s.count - 1 : 1;
    for (const final_key &k : final_keys)
        if (k.final == s.final && (k.intros & where) && fits(k.with, s)) {
            std::uint32_t state = k.state | modifier_state(s.at(modifier_field));
            key = {pressed(s.at(modifier_field, 1)), k.vk, static_cast<std::uint8_t>(k.ch), state};
            return true;
        }
    return false;
}

// A key that a terminal of one of the traits sends its own way.
bool trait_key_of(const sequence &s, term_traits traits, key_event &key) {
    unsigned char where = introducer_bit(s);
    for (const trait_key &k : trait_keys)
        if ((k.trait & traits) && k.intro == where && k.final == s.final &&
            (k.number < 0 ? s.count == 0 : s.count == 1 && s.at(0) == k.number)) {
            key = {true, k.vk, static_cast<std::uint8_t>(k.ch), 0};
            return true;
        }
    return false;
}

} // namespace

// Each form matches only the parameters its keys take, so a sequence with
// others names no key.
bool sequence_key(const sequence &s, term_traits traits, key_event &key) {
    if (traits != no_traits && trait_key_of(s, traits, key))
        return true;
    if (s.intro == introducer::csi && s.count > 0)
        for (const csi_final &f : csi_finals)
            if (f.final == s.final) {
                switch (f.form) {
                case csi_form::kitty:
                    return kitty_report(s, key);
                case csi_form::numbered:
                    return numbered_form(s, f, key);
                case csi_form::number:
                    return number_form(s, key);
                }
            }
    return final_byte_key(s, key);
}

} // namespace decode
