// Reads a Squish base back and checks the invariants that every base DRUVO
// writes must keep: counts, links, end_frame, UIDs, index against chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "squish/records.h"

namespace support {

struct stored_message {
    std::uint32_t frame = 0;
    std::uint32_t uid = 0;
    std::uint32_t hash = 0;
    std::string frame_bytes; // the whole frame, header and body
    std::string from, to, subject, text;
};

struct squish_view {
    std::string problem; // empty when every invariant holds
    squish::squish_base_header header;
    std::vector<stored_message> messages; // in index order
};

squish_view check_squish_base(const std::string& sqd, const std::string& sqi);

// Reads the files of a base path (adding .sqd and .sqi).
squish_view check_squish_files(const std::string& base_path);

} // namespace support
