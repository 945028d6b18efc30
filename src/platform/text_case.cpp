// Lower-casing text by the C library's mapping under C.UTF-8.
#include "platform/text_case.h"

#include <algorithm>

#include "platform/charset.h"
#include "platform/sys.h"

namespace platform {

text_case::~text_case()
{
    if (locale != nullptr)
        sys::free_text_locale(locale);
}

bool load_text_case(text_case& cases)
{
    // A loaded locale is kept, so repeated calls cost nothing; after a failure the next call tries
    // again.
    if (cases.locale == nullptr)
        cases.locale = sys::open_text_locale();
    return cases.locale != nullptr;
}

bool is_utf8_beyond_ascii(std::string_view text)
{
    auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    const bool beyond = std::any_of(text.begin(), text.end(), high);
    std::u32string ignored;
    // Pure ASCII text returns false without being decoded. The code points are discarded, as only
    // the validity counts here.
    return beyond && utf8_code_points(text, ignored);
}

void lower_text(const text_case& cases, std::string_view utf8, std::u32string& out)
{
    out.clear();
    utf8_code_points(utf8, out);
    // Without a locale the code points stay as decoded, with their case unchanged.
    if (cases.locale == nullptr)
        return;
    for (char32_t& c : out)
        c = static_cast<char32_t>(sys::lower_code_point(cases.locale, static_cast<std::uint32_t>(c)));
}

} // namespace platform
