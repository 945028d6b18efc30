// What a UTF-8 console may show: valid UTF-8 without a control character
// but the newline, for the targets that print console lines in the utf8
// mode too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harness.h"
#include "report/report.h"

namespace fuzz {

// The code point of the UTF-8 character at the start of s and its length;
// 0 when the bytes are not one (cut, overlong, a surrogate, past U+10FFFF).
inline std::size_t next_code_point(std::string_view s, std::uint32_t& cp)
{
    const auto b = static_cast<unsigned char>(s[0]);
    const std::size_t len = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 0;
    if (len == 0 || len > s.size())
        return 0;
    cp = len == 1 ? b : b & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; k++) {
        if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (static_cast<unsigned char>(s[k]) & 0x3Fu);
    }
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Whether text is valid UTF-8 without a C0 control but the newline, DEL or
// a C1 control; newlines counts the newlines.
inline bool shows_safely(std::string_view text, std::size_t& newlines)
{
    newlines = 0;
    while (!text.empty()) {
        std::uint32_t cp = 0;
        const std::size_t len = next_code_point(text, cp);
        if (len == 0 || (cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F))
            return false;
        newlines += cp == '\n';
        text.remove_prefix(len);
    }
    return true;
}

// What a UTF-8 console printed where a raw one printed raw: safe to show,
// and line for line the same lines (the fields' newlines pass in both).
inline void expect_shown_as(std::string_view shown, std::string_view raw)
{
    std::size_t newlines = 0;
    expect(shows_safely(shown, newlines), "a UTF-8 console line is unsafe to show");
    std::size_t raw_newlines = 0;
    for (char c : raw)
        raw_newlines += c == '\n';
    expect(newlines == raw_newlines, "the UTF-8 console's lines are not the raw console's");
}

} // namespace fuzz
