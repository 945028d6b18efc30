// The case of letters in any script, for names compared as text: the
// Unicode simple lower-case mapping as the C library's wide-character
// functions give it under the C.UTF-8 locale, which a run loads (through
// sys.h) only when some name needs it. Without it, names are compared by
// their bytes alone.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The locale of one run; null while not loaded, or when it cannot be.
struct text_case {
    void* locale = nullptr;

    text_case() = default;
    text_case(const text_case&) = delete;
    text_case& operator=(const text_case&) = delete;
    ~text_case();
};

// Loads the locale once; false when it cannot be had.
bool load_text_case(text_case& cases);

// Whether text holds a byte of 0x80 or more and is valid UTF-8: a name that
// is also compared as text.
bool is_utf8_beyond_ascii(std::string_view text);

// out becomes the code points of the UTF-8 text (a broken piece as
// U+FFFD), each lower-cased by its simple mapping; its capacity stays.
void lower_text(const text_case& cases, std::string_view utf8, std::u32string& out);

} // namespace platform
