// Reads a JAM base back as a reader does, with nothing of the product's
// code: the index entries other than 0xFFFFFFFF, each header they name
// (whole, signed, its subfields inside the file) and its text (inside
// .jdt). A message is listed when all of that holds and its header lacks
// the deleted bit; a named entry that fails it is a finding. The offsets
// are those of patch.h, written out from the record layouts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "patch.h"

namespace support {

struct jam_listed {
    std::uint32_t number = 0;     // base_msg_num + its index position
    std::uint32_t hdr_offset = 0;
    std::string header;           // the 76 bytes and the subfields
    std::string text;
    std::string from, to, subject; // the first subfield of each kind, whole
};

struct jam_view {
    std::string problem;               // the first finding; empty when a reader finds all it is named
    std::vector<std::string> findings;
    bool exists = false;               // a header file is there
    std::uint32_t base_msg_num = 0, active_msgs = 0, mod_counter = 0;
    std::uint64_t entries = 0;         // whole index entries
    bool partial_entry = false;        // the index ends in a piece of an entry
    std::vector<jam_listed> listed;    // in index order
    std::uint32_t not_deleted = 0;     // named headers whole and signed, without the deleted bit: what
                                       // active_msgs counts (a text outside .jdt included)
    std::uint64_t headers_end = jam_block_size; // where the last header that the index names ends
    bool named_whole = true;           // every named header whole and signed, its subfields in the file
};

jam_view check_jam_base(const std::optional<std::string>& jhr, const std::optional<std::string>& jdt,
                        const std::optional<std::string>& jdx);

// Reads the files of a base path (adding .jhr, .jdt and .jdx).
jam_view check_jam_files(const std::string& base_path);

// The files of a base path as they stand: each of .jhr, .jdt, .jdx and
// .jlr by its ending, its bytes or nothing when it is missing.
std::map<std::string, std::optional<std::string>> jam_files_of(const std::string& base_path);

// A listed message as two runs of the same summary share it: its header
// with msg_num and txt_offset zeroed, its subfields and its text.
std::string jam_summary_key(const jam_listed& m);

// An old message, which no append may change: its number, header and text.
std::string jam_message_key(const jam_listed& m);
std::vector<std::string> jam_message_keys(const jam_view& v);

bool is_jam_summary(const jam_listed& m);

// Whether the header file ends in what the writer's own append leaves when
// it stops before its index entry, which the next append cuts: past every
// named header (all of them whole), fewer than 76 bytes, or one header of
// at most 76 + 4096 bytes with nothing after it whose first sender and
// subject are the summary's.
bool ends_in_own_tail(const jam_view& v, const std::string& jhr);

} // namespace support
