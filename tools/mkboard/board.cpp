// Board builders over plain POSIX calls.
#include "board.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "ftsc/msg_header.h"
#include "squish/hash.h"
#include "squish/records.h"
#include "platform/le.h"

namespace board {

static void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

void make_dirs(const std::string& path)
{
    for (std::size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            fail("mkdir", part);
    }
}

void write_file(const std::string& path, std::string_view bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        fail("create", path);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            fail("write", path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        fail("close", path);
}

std::string read_file(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        fail("open", path);
    std::string out;
    char buf[65536];
    ssize_t n;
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
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ftsc_message_bytes(const ftsc_message& m)
{
    ftsc::ftsc_msg_header h;
    ftsc::set_text(h.from_name, m.from);
    ftsc::set_text(h.to_name, m.to);
    ftsc::set_text(h.subject, m.subject);
    ftsc::set_text(h.date_time, m.date);
    h.attribute = m.attribute;
    auto header = ftsc::encode_ftsc_msg_header(h);
    std::string out(reinterpret_cast<const char*>(header.data()), header.size());
    out += m.text;
    out += '\0';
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
    platform::put_u16(std::span(p, 4), 0, static_cast<std::uint16_t>(number));
    platform::put_u16(std::span(p, 4), 2, static_cast<std::uint16_t>(number));
    return out;
}

void write_ftsc_lastread(const std::string& dir, std::int16_t number)
{
    write_file(dir + "/lastread", ftsc_lastread_bytes(number));
}

static std::string as_string(std::span<const std::uint8_t> b)
{
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

squish_files squish_base_bytes(const squish_base& base)
{
    squish_files out;
    std::string frames;
    std::uint32_t offset = squish::base_header_size;
    std::uint32_t uid = 0;
    for (std::size_t i = 0; i < base.messages.size(); i++) {
        const squish_message& m = base.messages[i];
        uid = m.uid != 0 ? m.uid : uid + 1;
        auto body = static_cast<std::uint32_t>(squish::msg_header_size + m.text.size() + 1);
        squish::squish_frame_header f;
        f.frame_id = squish::frame_id;
        f.prev_frame = i == 0 ? 0 : out.frames.back();
        f.next_frame = i + 1 == base.messages.size() ? 0 : offset + static_cast<std::uint32_t>(squish::frame_header_size) + body;
        f.frame_length = body;
        f.msg_length = body;
        squish::squish_msg_header h;
        ftsc::set_text(h.from_name, m.from);
        ftsc::set_text(h.to_name, m.to);
        ftsc::set_text(h.subject, m.subject);
        frames += as_string(squish::encode_squish_frame_header(f));
        frames += as_string(squish::encode_squish_msg_header(h));
        frames += m.text;
        frames += '\0';
        out.frames.push_back(offset);
        out.sqi += as_string(squish::encode_squish_index_entry({offset, uid, squish::squish_hash(m.to)}));
        offset += static_cast<std::uint32_t>(squish::frame_header_size) + body;
    }
    squish::squish_base_header h;
    h.header_len = squish::base_header_size;
    h.msg_count = static_cast<std::uint32_t>(base.messages.size());
    h.high_msg = h.msg_count;
    h.skip_msg = base.skip_msg;
    h.high_water = base.high_water;
    h.next_uid = base.next_uid != 0 ? base.next_uid : uid + 1;
    ftsc::set_text(h.base_name, base.base_name);
    h.first_frame = out.frames.empty() ? 0 : out.frames.front();
    h.last_frame = out.frames.empty() ? 0 : out.frames.back();
    h.end_frame = offset;
    h.max_msgs = base.max_msgs;
    h.frame_header_size = squish::frame_header_size;
    out.sqd = as_string(squish::encode_squish_base_header(h)) + frames;
    return out;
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
