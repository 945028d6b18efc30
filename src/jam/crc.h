// The CRC that JAM keeps of a user's name, in the index and the lastread
// file: CRC-32 with the reflected polynomial 0xEDB88320, started at
// 0xFFFFFFFF and not inverted at the end, over the name with the letters A
// to Z lower-cased first. "john smith" gives 0xBE43D433, "" 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <string_view>

namespace jam {

std::uint32_t jam_crc(std::string_view name);

} // namespace jam
