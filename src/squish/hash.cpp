// The fold is an OR and the top bits stay: not the ELF hash, whose
// exclusive OR and clearing give other values from the seventh letter on.
#include "squish/hash.h"

#include "platform/ascii_case.h"

namespace squish {

std::uint32_t squish_hash(std::string_view name)
{
    std::uint32_t h = 0;
    for (char c : name) {
        h = (h << 4) + static_cast<std::uint8_t>(platform::fold_ascii(c));
        std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h |= g >> 24;
    }
    return h & 0x7FFFFFFFu;
}

} // namespace squish
