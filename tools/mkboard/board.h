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
    // The control information of each message by its place in messages
    // ("\x01MSGID: ...\x01CHRS: CP866 2"); none past the end of the list.
    std::vector<std::string> controls;
};

struct squish_files {
    std::string sqd;
    std::string sqi;
    std::vector<std::uint32_t> frames; // the offset of each message's frame
};

squish_files squish_base_bytes(const squish_base& base);

// The fixture base of many tests: five messages "From 1" .. "From 5" with
// subjects "Subject 1" .. "Subject 5", the second and fourth to John Smith,
// the others to Ann Lee, UIDs 1 to 5.
squish_base five_messages();

// n old messages to All, "Old i" on "Topic i", oldest first, with the limit
// max_msgs. Their texts: "body\r"; "body i\r"; or "body " and i x's, so
// that each frame has a size of its own.
enum class old_text { plain, numbered, growing };
squish_base old_messages(int n, old_text text = old_text::plain, std::uint32_t max_msgs = 0);
void write_squish_base(const std::string& base_path, const squish_base& base);
std::string squish_lastread_bytes(std::uint32_t uid);

// Writers for boards of a million messages: each file goes out with one open,
// one write and one close below a directory held open, and the bytes are
// formed in buffers that the caller keeps from one message to the next.
int open_directory(const std::string& path); // throws when it cannot
void close_directory(int dir_fd);
void write_file_at(int dir_fd, const char* name, std::string_view bytes);

// The same bytes as ftsc_message_bytes, from views, into out (replaced).
struct ftsc_message_view {
    std::string_view from;
    std::string_view to;
    std::string_view subject;
    std::string_view date;
    std::uint16_t attribute = 0;
    std::string_view text;
};
void ftsc_message_bytes_into(std::string& out, const ftsc_message_view& m);

// A Squish base built one message at a time; with the fields of a
// squish_base (its message list unused) it ends as the same bytes that
// squish_base_bytes makes of the whole list.
struct squish_message_view {
    std::string_view from;
    std::string_view to;
    std::string_view subject;
    std::string_view text;
    std::uint32_t uid = 0; // 0: one above the one before (1 for the first)
};
struct squish_stream {
    std::string sqd; // the base header's room, then the frames
    std::string sqi;
    std::uint32_t count = 0;
    std::uint32_t last_uid = 0;
    std::uint32_t last_frame = 0;
};
void squish_stream_start(squish_stream& s);
void squish_stream_add(squish_stream& s, const squish_message_view& m, std::string_view control = {});
void squish_stream_finish(squish_stream& s, const squish_base& fields);


} // namespace board
