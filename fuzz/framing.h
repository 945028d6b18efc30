// How one fuzz input carries several files: each part is a 4-byte
// little-endian length and that many bytes. The length 0xFFFFFFFF marks a
// file that is absent; a length past the end takes what is left, and parts
// past the end of the input are absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

constexpr std::uint32_t absent_part = 0xFFFFFFFF;

inline std::vector<std::optional<std::string_view>> split_parts(const std::uint8_t* data, std::size_t size,
                                                                std::size_t parts)
{
    std::vector<std::optional<std::string_view>> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (out.size() < parts) {
        if (rest.size() < 4) {
            out.emplace_back(std::nullopt);
            rest = {};
            continue;
        }
        std::uint32_t len = 0;
        for (int i = 3; i >= 0; i--)
            len = len << 8 | static_cast<std::uint8_t>(rest[static_cast<std::size_t>(i)]);
        rest.remove_prefix(4);
        if (len == absent_part) {
            out.emplace_back(std::nullopt);
            continue;
        }
        std::size_t n = len < rest.size() ? len : rest.size();
        out.emplace_back(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return out;
}

// The input that split_parts takes apart into these parts.
inline std::string join_parts(const std::vector<std::optional<std::string>>& parts)
{
    std::string out;
    for (const auto& p : parts) {
        std::uint32_t len = p ? static_cast<std::uint32_t>(p->size()) : absent_part;
        for (int i = 0; i < 4; i++)
            out += static_cast<char>((len >> (8 * i)) & 0xFF);
        if (p)
            out += *p;
    }
    return out;
}

} // namespace fuzz
