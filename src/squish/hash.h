// The name hash of a Squish index entry: a 31-bit value of the recipient's
// name, letters A to Z folded to lower case.
#pragma once

#include <cstdint>
#include <string_view>

namespace squish {

std::uint32_t squish_hash(std::string_view name);

} // namespace squish
