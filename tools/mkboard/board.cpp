// Board builders over plain POSIX calls.
#include "board.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "ftsc/msg_header.h"
#include "platform/le.h"
#include "platform/text_field.h"
#include "squish/hash.h"
#include "squish/records.h"

namespace board {

// Never returns: it throws, with the text of errno as it stands at the call.
static void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Cuts the path at each slash and at its end, so "a/b/c" makes "a", then "a/b", then "a/b/c".
// Starting at 1 keeps the leading slash of an absolute path from giving an empty part; an empty
// path makes nothing.
void make_dirs(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        // A part that already exists is accepted, so repeated calls for overlapping paths work.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            fail("mkdir", part);
    }
}

void write_file(const std::string& path, std::string_view bytes)
{
    // AT_FDCWD makes a relative path count from the current directory, as a plain open would.
    write_file_at(AT_FDCWD, path.c_str(), bytes);
}

std::string read_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        fail("open", path);
    std::string out;
    char buf[65536];
    ssize_t n;
    // Ends on 0 (end of file) or a negative result; n keeps which it was for the check after the
    // close.
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0)
        fail("read", path);
    return out;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ftsc_message_bytes(const ftsc_message& m)
{
    std::string out;
    ftsc_message_bytes_into(out, {m.from, m.to, m.subject, m.date, m.attribute, m.text});
    return out;
}

void write_ftsc_message(const std::string& dir, int number, const ftsc_message& m)
{
    write_file(dir + "/" + std::to_string(number) + ".msg", ftsc_message_bytes(m));
}

std::string ftsc_lastread_bytes(std::int16_t number)
{
    std::string out(4, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    // Both words get the same number, low byte first: 300 (0x012C) gives 2C 01 2C 01.
    platform::put_u16(std::span(p, 4), 0, static_cast<std::uint16_t>(number));
    platform::put_u16(std::span(p, 4), 2, static_cast<std::uint16_t>(number));
    return out;
}

void write_ftsc_lastread(const std::string& dir, std::int16_t number)
{
    write_file(dir + "/lastread", ftsc_lastread_bytes(number));
}

squish_files squish_base_bytes(const squish_base& base)
{
    squish_files out;
    squish_stream s;
    squish_stream_start(s);
    for (std::size_t i = 0; i < base.messages.size(); i++) {
        const squish_message& m = base.messages[i];
        // Taken before the add, while the size of sqd is still the offset where this message's
        // frame will start.
        out.frames.push_back(static_cast<std::uint32_t>(s.sqd.size()));
        squish_stream_add(s, {m.from, m.to, m.subject, m.text, m.uid},
                          i < base.controls.size() ? base.controls[i] : std::string_view());
    }
    // Must come before the moves: it patches the last frame and fills in the base header inside
    // s.sqd.
    squish_stream_finish(s, base);
    out.sqd = std::move(s.sqd);
    out.sqi = std::move(s.sqi);
    return out;
}

squish_base five_messages()
{
    squish_base b;
    for (int i = 1; i <= 5; i++)
        b.messages.push_back({"From " + std::to_string(i), i % 2 == 0 ? "John Smith" : "Ann Lee",
                              "Subject " + std::to_string(i), "text\r", 0});
    return b;
}

squish_base old_messages(int n, old_text text, std::uint32_t max_msgs)
{
    squish_base b;
    for (int i = 1; i <= n; i++) {
        // For i = 12 the three forms are "body\r", "body 12\r" and "body " with twelve x's; in the
        // last, each frame is one byte longer than the one before.
        const std::string body = text == old_text::plain      ? "body\r"
                                 : text == old_text::numbered ? "body " + std::to_string(i) + "\r"
                                                              : "body " + std::string(static_cast<std::size_t>(i), 'x') + "\r";
        b.messages.push_back({"Old " + std::to_string(i), "All", "Topic " + std::to_string(i), body, 0});
    }
    b.max_msgs = max_msgs;
    return b;
}

void write_squish_base(const std::string& base_path, const squish_base& base)
{
    squish_files f = squish_base_bytes(base);
    write_file(base_path + ".sqd", f.sqd);
    write_file(base_path + ".sqi", f.sqi);
}

std::string squish_lastread_bytes(std::uint32_t uid)
{
    std::string out(4, '\0');
    platform::put_u32(std::span(reinterpret_cast<std::uint8_t*>(out.data()), 4), 0, uid);
    return out;
}

} // namespace board

// --- Writers for large boards -------------------------------------------

namespace board {

int open_directory(const std::string& path)
{
    // O_DIRECTORY makes the open fail on anything but a directory. The caller owns the descriptor
    // and gives it back through close_directory.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open directory", path);
    return fd;
}

void close_directory(int dir_fd)
{
    ::close(dir_fd);
}

void write_file_at(int dir_fd, const char* name, std::string_view bytes)
{
    int fd = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("create", name);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // A write may take only part of the bytes, so p and left move on by what was taken; a result
    // of 0 counts as failure, which keeps the loop from spinning.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            fail("write", name);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result is checked too.
    if (::close(fd) != 0)
        fail("close", name);
}

static void append_bytes(std::string& out, std::span<const std::uint8_t> b)
{
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// out is cleared before the text is appended, so m.text must not be a view into out. The message
// ends with a NUL after the text.
void ftsc_message_bytes_into(std::string& out, const ftsc_message_view& m)
{
    ftsc::ftsc_msg_header h;
    platform::set_text(h.from_name, m.from);
    platform::set_text(h.to_name, m.to);
    platform::set_text(h.subject, m.subject);
    platform::set_text(h.date_time, m.date);
    h.attribute = m.attribute;
    out.clear();
    append_bytes(out, ftsc::encode_ftsc_msg_header(h));
    out += m.text;
    out += '\0';
}

void squish_stream_start(squish_stream& s)
{
    // Zero bytes hold the header's place, so the first frame lands at base_header_size;
    // squish_stream_finish overwrites them once the totals are known.
    s.sqd.assign(squish::base_header_size, '\0');
    s.sqi.clear();
    s.count = 0;
    s.last_uid = 0;
    s.last_frame = 0;
}

void squish_stream_add(squish_stream& s, const squish_message_view& m, std::string_view control)
{
    auto offset = static_cast<std::uint32_t>(s.sqd.size());
    // UIDs given as 0, 0, 10, 0 become 1, 2, 10, 11. A given UID is taken as it is, without a
    // check that it rises.
    s.last_uid = m.uid != 0 ? m.uid : s.last_uid + 1;
    // Must equal what is appended after the frame header below: message header, control, text and
    // the closing NUL. The forward link is computed from it, so a mismatch would point every
    // following link off its frame.
    auto body = static_cast<std::uint32_t>(squish::msg_header_size + control.size() + m.text.size() + 1);
    squish::squish_frame_header f;
    f.frame_id = squish::frame_id;
    f.prev_frame = s.count == 0 ? 0 : s.last_frame;
    // The last frame's link forward is cleared when the base is finished.
    f.next_frame = offset + static_cast<std::uint32_t>(squish::frame_header_size) + body;
    f.frame_length = body;
    f.msg_length = body;
    f.control_length = static_cast<std::uint32_t>(control.size());
    squish::squish_msg_header h;
    platform::set_text(h.from_name, m.from);
    platform::set_text(h.to_name, m.to);
    platform::set_text(h.subject, m.subject);
    append_bytes(s.sqd, squish::encode_squish_frame_header(f));
    append_bytes(s.sqd, squish::encode_squish_msg_header(h));
    s.sqd += control;
    s.sqd += m.text;
    s.sqd += '\0';
    // The entry carries the frame's own offset and the UID settled above, so index and data file
    // agree.
    append_bytes(s.sqi, squish::encode_squish_index_entry({offset, s.last_uid, squish::squish_hash(m.to)}));
    s.last_frame = offset;
    s.count++;
}

// Call once, after the last add: a frame added later would follow one whose forward link is
// already 0.
void squish_stream_finish(squish_stream& s, const squish_base& fields)
{
    // Valid only while sqd does not grow; nothing below appends to it.
    auto* bytes = reinterpret_cast<std::uint8_t*>(s.sqd.data());
    // The last add pointed its link at the end of the file, where no frame follows. Without
    // messages last_frame is 0, which is no frame's offset.
    if (s.count > 0)
        platform::put_u32(std::span(bytes, s.sqd.size()), s.last_frame + squish::next_frame_at, 0);
    squish::squish_base_header h;
    h.header_len = squish::base_header_size;
    h.msg_count = s.count;
    h.high_msg = s.count;
    h.skip_msg = fields.skip_msg;
    h.high_water = fields.high_water;
    // Five messages with automatic UIDs give 6, an empty base 1, unless the caller sets a value.
    h.next_uid = fields.next_uid != 0 ? fields.next_uid : s.last_uid + 1;
    platform::set_text(h.base_name, fields.base_name);
    h.first_frame = s.count == 0 ? 0 : static_cast<std::uint32_t>(squish::base_header_size);
    h.last_frame = s.last_frame;
    h.end_frame = static_cast<std::uint32_t>(s.sqd.size());
    h.max_msgs = fields.max_msgs;
    h.frame_header_size = squish::frame_header_size;
    auto header = squish::encode_squish_base_header(h);
    std::copy(header.begin(), header.end(), bytes);
}

} // namespace board
