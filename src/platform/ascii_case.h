// Case as DOS names and FidoNet names know it: only the letters A to Z and a
// to z have a case, whatever the locale. Every comparison or change of case
// in DRUVO goes through these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline char fold_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char upper_ascii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with A to Z lower-cased, or with a to z upper-cased.
inline std::string folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = fold_ascii(c);
    return out;
}

inline std::string upper_cased(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper_ascii(c);
    return out;
}

inline bool equal_folded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (fold_ascii(a[i]) != fold_ascii(b[i]))
            return false;
    return true;
}

} // namespace platform
