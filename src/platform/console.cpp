// The console buffer, and the warnings on standard error. When standard
// output is a terminal, each byte is rendered for it as it is buffered: as
// its code page 437 character in UTF-8, or as ASCII; a pipe or a file gets
// the bytes exactly as written.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "platform/ascii_case.h"
#include "platform/sys.h"

namespace platform {

namespace {

// What code page 437 draws for every byte, in UTF-8; the newline stays one.
constexpr std::array<std::string_view, 256> cp437_utf8 = {
    "\x20", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",
    "\xE2\x97\x98", "\xE2\x97\x8B", "\x0A", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",
};

template <typename Write>
bool write_all(Write write, const char* p, std::size_t n)
{
    while (n > 0) {
        long w = write(p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool write_out(const char* p, std::size_t n)
{
    return write_all(sys::write_stdout, p, n);
}

bool codeset_is_utf8(std::string_view codeset)
{
    std::string up = upper_cased(codeset);
    return up == "UTF-8" || up == "UTF8";
}

// "en_US.UTF-8", "C.utf8", "UTF-8": the name alone tells, installed or not.
bool locale_names_utf8(std::string_view name)
{
    std::string up = upper_cased(name);
    return up.find("UTF-8") != std::string::npos || up.find("UTF8") != std::string::npos;
}

// The variable that decides the character type, as the C library picks it;
// a variable set to the empty text counts as not set.
std::string_view locale_variable()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = sys::environment(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

// Code page 437 for a terminal that takes ASCII only: the box characters
// 0xB3 to 0xDA drawn with + - = |, and nothing else above 0x7F let through.
char plain_byte(unsigned char b)
{
    if ((b < 0x20 && b != '\n') || b == 0x7F)
        return '.';
    if (b < 0x80)
        return static_cast<char>(b);
    switch (b) {
    case 0xB3: case 0xBA: return '|';
    case 0xC4: return '-';
    case 0xCD: return '=';
    default: return b >= 0xB4 && b <= 0xDA ? '+' : '?';
    }
}

void put(console& c, std::string_view bytes)
{
    while (!bytes.empty()) {
        if (c.len == c.buf.size())
            console_flush(c);
        std::size_t n = std::min(bytes.size(), c.buf.size() - c.len);
        bytes.copy(c.buf.data() + c.len, n);
        c.len += n;
        bytes.remove_prefix(n);
    }
}

} // namespace

console_mode choose_console_mode(std::string_view setting, bool terminal, std::string_view codeset,
                                 std::string_view locale_name)
{
    if (setting == "raw")
        return console_mode::raw;
    if (setting == "utf8")
        return console_mode::utf8;
    if (setting == "plain")
        return console_mode::plain;
    if (!terminal)
        return console_mode::raw;
    return codeset_is_utf8(codeset) || locale_names_utf8(locale_name) ? console_mode::utf8
                                                                        : console_mode::plain;
}

void render_for_console(console_mode mode, std::string_view bytes, std::string& out)
{
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (mode == console_mode::utf8)
            out += cp437_utf8[b];
        else if (mode == console_mode::plain)
            out += plain_byte(b);
        else
            out += ch;
    }
}

void console_init(console& c)
{
    c.len = 0;
    c.failed = false;
    const char* setting = sys::environment("DRUVO_CONSOLE");
    bool terminal = sys::stdout_is_terminal();
    c.mode = choose_console_mode(setting != nullptr ? setting : "auto", terminal,
                                 terminal ? sys::locale_codeset() : std::string(), locale_variable());
    c.charsets.fallback = default_charset(sys::environment("DRUVO_CHARSET"));
}

bool console_flush(console& c)
{
    if (c.len > 0 && !c.failed && !write_out(c.buf.data(), c.len))
        c.failed = true;
    c.len = 0;
    return !c.failed;
}

void print(console& c, std::string_view bytes)
{
    if (c.mode == console_mode::raw) {
        put(c, bytes);
        return;
    }
    // One pass, a piece at a time, into the same buffer.
    while (!bytes.empty()) {
        std::string_view piece = bytes.substr(0, 4096);
        c.rendered.clear();
        render_for_console(c.mode, piece, c.rendered);
        put(c, c.rendered);
        bytes.remove_prefix(piece.size());
    }
}

bool decodes_fields(const console& c)
{
    return c.mode == console_mode::utf8;
}

void print_shown(console& c, std::string_view utf8)
{
    put(c, utf8);
}

void print_line(console& c, std::string_view bytes)
{
    print(c, bytes);
    print(c, "\n");
}

void print_warning(std::string_view text)
{
    // One write for the whole line, so that it never mixes with another
    // program's output; a standard error that cannot be written is not
    // reported anywhere. A line of the usual length costs no allocation,
    // however many the run gives.
    const std::size_t n = warning_prefix.size() + text.size() + 1;
    std::array<char, 1024> small;
    std::string large;
    char* line = small.data();
    if (n > small.size()) {
        large.resize(n);
        line = large.data();
    }
    warning_prefix.copy(line, warning_prefix.size());
    text.copy(line + warning_prefix.size(), text.size());
    line[n - 1] = '\n';
    write_all(sys::write_stderr, line, n);
}

bool console_failed(const console& c)
{
    return c.failed;
}

} // namespace platform
