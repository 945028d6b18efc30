// Small edits of file images at named offsets, for damaged fixtures.
#pragma once

#include <cstdint>
#include <string>

namespace support {

inline void patch_u16(std::string& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

inline void patch_u32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::uint32_t get_u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Offsets in the base header.
constexpr std::size_t msg_count_at = 4, high_water_at = 16, next_uid_at = 20, first_frame_at = 104,
                      last_frame_at = 108, end_frame_at = 120, max_msgs_at = 124, skip_msg_at = 12;

} // namespace support
