// Standard output, fully buffered. A failed write is remembered, not acted
// on: the driver checks console_failed() at points where stopping leaves no
// file half-written. Warnings go to standard error, a whole line at once.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace platform {

// How the bytes of code page 437 reach standard output: as they are (a pipe,
// a file), as UTF-8 characters for a UTF-8 terminal, or as ASCII for any
// other terminal (box characters as + - = |, control bytes as '.', every
// other byte from 0x80 as '?').
enum class console_mode { raw, utf8, plain };

// DRUVO_CONSOLE is raw, utf8, plain or auto (anything else counts as auto).
// In auto mode a terminal is taken as UTF-8 when its codeset is, or when the
// locale's name says so (locale_name: the first of LC_ALL, LC_CTYPE and LANG
// that is set), whether that locale is installed or not.
console_mode choose_console_mode(std::string_view setting, bool terminal, std::string_view codeset,
                                 std::string_view locale_name);
void render_for_console(console_mode mode, std::string_view bytes, std::string& out);

// Standard output as one run writes it: the buffer, the mode chosen for it,
// whether a write has failed, and the converters that decode the fields of
// messages for a UTF-8 terminal. The run makes one and hands it down.
struct console {
    std::array<char, 65536> buf;
    std::size_t len = 0;
    bool failed = false;
    console_mode mode = console_mode::raw;
    std::string rendered; // a piece in the mode's characters, before it is buffered
    charset_cache charsets; // its fallback: the charset DRUVO_CHARSET names
};

// Chooses the mode from the environment and the terminal, and the default
// charset of messages from DRUVO_CHARSET; the buffer is empty.
void console_init(console& c);
void print(console& c, std::string_view bytes);
void print_line(console& c, std::string_view bytes); // the bytes and a newline
// Whether the console shows the sender and subject of a message in the
// message's own charset (a UTF-8 terminal), so that the scanners look for
// its kludges; every other mode shows the stored bytes as code page 437.
bool decodes_fields(const console& c);
// Text that is UTF-8 for the terminal already (decode_field's), buffered as
// it is; only a console that decodes fields takes it.
void print_shown(console& c, std::string_view utf8);
// What every line on standard error starts with.
constexpr std::string_view warning_prefix = "druvo: warning: ";
void print_warning(std::string_view text); // warning_prefix, text, newline
bool console_flush(console& c);
bool console_failed(const console& c);

} // namespace platform
