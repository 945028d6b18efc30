// Builders of board files from fields: AREAS.BBS, FTSC message files and
// lastread files, Squish bases. They write with plain POSIX calls, never
// through DRUVO's platform layer, so that a fixture does not depend on the
// code it tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board {

void make_dirs(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A stored FTSC message, header and text.
struct ftsc_message {
    std::string from = "Sysop";
    std::string to = "All";
    std::string subject = "Hello";
    std::string date = "01 Jan 93  00:00:00";
    std::uint16_t attribute = 0;
    std::string text = "Hello\r";
};

std::string ftsc_message_bytes(const ftsc_message& m);
void write_ftsc_message(const std::string& dir, int number, const ftsc_message& m);

// The lastread file of an FTSC area: its second word is the number.
std::string ftsc_lastread_bytes(std::int16_t number);
void write_ftsc_lastread(const std::string& dir, std::int16_t number);

// A Squish base from a list of messages: frames laid one after another from
// offset 256, linked in order, each with an index entry.
struct squish_message {
    std::string from = "Sysop";
    std::string to = "All";
    std::string subject = "Hello";
    std::string text = "Hello\r";
    std::uint32_t uid = 0; // 0: one above the one before (1 for the first)
};

struct squish_base {
    std::vector<squish_message> messages;
    std::uint32_t max_msgs = 0;
    std::uint32_t skip_msg = 0;
    std::uint32_t high_water = 0;
    std::uint32_t next_uid = 0; // 0: one above the last UID
    std::string base_name;
};

struct squish_files {
    std::string sqd;
    std::string sqi;
    std::vector<std::uint32_t> frames; // the offset of each message's frame
};

squish_files squish_base_bytes(const squish_base& base);
void write_squish_base(const std::string& base_path, const squish_base& base);
std::string squish_lastread_bytes(std::uint32_t uid);

} // namespace board
