// The fixed-width text fields of the records (names, subjects, dates): text
// up to the first NUL, and the field filled with NULs behind it. Both
// directions live here so that every codec reads and writes them alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// The text of a field: up to its first NUL, or the whole field.
inline std::string_view field_text(std::span<const std::uint8_t> field)
{
    auto nul = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string_view(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(nul - field.begin()));
}

// Copies text into a field, zero behind it; at most the field's width less
// one byte, so the NUL always fits.
template <std::size_t N>
void set_text(std::array<std::uint8_t, N>& field, std::string_view text)
{
    field.fill(0);
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; i++)
        field[i] = static_cast<std::uint8_t>(text[i]);
}

} // namespace platform
