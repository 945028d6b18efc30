// A JAM base from a list of messages: the header block, each message's
// header and subfields laid one after another from offset 1024, its text in
// .jdt, its index entry in .jdx, and the lastread records in .jlr. Written
// with plain POSIX calls, like the other builders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board {

struct jam_subfield {
    std::uint16_t lo_id = 0;
    std::uint16_t hi_id = 0;
    std::string data;
};

struct jam_message {
    std::string from = "Sysop";
    std::string to = "All";
    std::string subject = "Hello";
    std::string text = "Hello\r";
    std::uint32_t attribute = 0;
    // When not empty, the subfields as they stand, instead of sender (2),
    // receiver (3) and subject (6) from the fields above.
    std::vector<jam_subfield> subfields;
    bool entry_deleted = false;             // its index entry 0xFFFFFFFF (the header stays)
    std::optional<std::uint32_t> user_crc;  // the index entry's; by default the CRC of to
    std::optional<std::uint32_t> msg_num;   // the header's; by default its number
};

struct jam_lastread_record {
    std::uint32_t user_crc = 0;
    std::uint32_t user_id = 0;
    std::uint32_t last_read_msg = 0;
    std::uint32_t high_read_msg = 0;
};

// A record for a user by name: the CRC of the name, the same number twice.
jam_lastread_record jam_lastread_for(const std::string& name, std::uint32_t last_read);

struct jam_base {
    std::vector<jam_message> messages;
    std::uint32_t base_msg_num = 1;
    std::uint32_t date_created = 0;
    std::uint32_t mod_counter = 0;
    std::optional<std::uint32_t> active_msgs; // by default the messages not deleted
    std::uint32_t password_crc = 0xFFFFFFFF;
    std::uint8_t reserved_fill = 0;           // every reserved byte of the header block
    std::vector<jam_lastread_record> lastread;
};

struct jam_files {
    std::string jhr, jdt, jdx, jlr;
    std::vector<std::uint32_t> headers; // each message's header offset
};

jam_files jam_base_bytes(const jam_base& base);

// Writes path.jhr, .jdt, .jdx and, when there are records, .jlr.
void write_jam_base(const std::string& base_path, const jam_base& base);
void write_jam_files(const std::string& base_path, const jam_files& f);

// Five messages "From 1" .. "From 5" with subjects "Subject 1" .. "Subject
// 5", the second and fourth to John Smith, the others to Ann Lee; numbers
// from 1.
jam_base five_jam_messages();

} // namespace board
