// Reads a Squish base back and checks the invariants that every base DRUVO
// writes must keep: counts, links, end_frame, UIDs, index against chain.
// Every finding is listed, each named by what it is about (a frame by its
// offset, a count by its kind), so that the findings of a base before and
// after an append can be compared: frames do not move, and an append that
// does no harm adds no finding.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "squish/records.h"

namespace support {

struct stored_message {
    std::uint32_t frame = 0;
    std::uint32_t uid = 0;
    std::uint32_t hash = 0;
    std::string frame_bytes; // the whole frame, header and body, as far as the file holds it
    std::string from, to, subject, text;
};

struct squish_view {
    std::string problem;               // the first finding; empty when every invariant holds
    std::vector<std::string> findings; // all of them, in the order found
    squish::squish_base_header header;
    std::vector<stored_message> messages; // in index order: each entry whose headers the file holds
};

squish_view check_squish_base(const std::string& sqd, const std::string& sqi);

// Reads the files of a base path (adding .sqd and .sqi).
squish_view check_squish_files(const std::string& base_path);

// The findings of after that before did not have.
std::vector<std::string> new_findings(const squish_view& before, const squish_view& after);

} // namespace support
