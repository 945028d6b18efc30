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

} // namespace board
