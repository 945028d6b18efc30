// File handles, exact transfers and text-mode reads over sys.h.
#include "platform/file.h"

#include <cerrno>
#include <utility>

#include "platform/dir.h"
#include "platform/memory.h"
#include "platform/sys.h"

namespace platform {

// Takes over the descriptor and leaves o with -1, so that one handle alone closes it. A descriptor
// already held here is closed first, and how that close went is not reported.
file_handle& file_handle::operator=(file_handle&& o) noexcept
{
    if (this != &o) {
        if (fd >= 0)
            sys::close(fd);
        fd = std::exchange(o.fd, -1);
        err = o.err;
    }
    return *this;
}

// A failed close goes unnoticed here; a writer that must know calls close_file() first, which
// leaves -1 behind.
file_handle::~file_handle()
{
    if (fd >= 0)
        sys::close(fd);
}

file_handle open_native(const std::string& posix_path, access how)
{
    int fd = how == access::read ? sys::open_read(posix_path.c_str())
                                 : sys::open_read_write(posix_path.c_str());
    if (fd < 0)
        return file_handle::failed(errno);
    // From here f owns the descriptor, so each early return below closes it. The errno of a failed
    // status call is read before that close can change it.
    file_handle f(fd);
    sys::file_status st;
    if (!sys::status_of(fd, st))
        return file_handle::failed(errno);
    // The check is made on the open descriptor, not on the name, so it holds for the very file
    // that will be read or written.
    if (!st.regular)
        return file_handle::failed(st.directory ? EISDIR : EINVAL);
    return f;
}

file_handle open_file(disk& d, std::string_view dos_path, access how)
{
    std::string posix_path;
    return open_file(d, dos_path, how, posix_path);
}

file_handle open_file(disk& d, std::string_view dos_path, access how, std::string& posix_path)
{
    resolved_path r = resolve_dos_path(d, dos_path);
    // Handed out before the status is looked at, so a caller can name the path in a message even
    // when the open fails. Unlike find_file(), nothing here turns away a hidden name.
    posix_path = std::move(r.path);
    if (r.status != found::yes)
        return file_handle::failed(r.err != 0 ? r.err : ENOENT);
    return open_native(posix_path, how);
}

// Repeats short reads until buf is full. The end of the file is no error: err stays 0 and count
// falls short, which is why read_exact() compares both.
transfer read_bytes(file_handle& f, std::span<std::uint8_t> buf)
{
    transfer t;
    while (t.count < buf.size()) {
        long n = sys::read(f.fd, buf.data() + t.count, buf.size() - t.count);
        if (n < 0) {
            // A failure must never leave err at 0, since callers take 0 as success.
            t.err = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
        t.count += static_cast<std::size_t>(n);
    }
    return t;
}

bool read_exact(file_handle& f, std::span<std::uint8_t> buf)
{
    transfer t = read_bytes(f, buf);
    return t.err == 0 && t.count == buf.size();
}

transfer read_bytes_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf)
{
    return read_least_at(f, offset, buf, buf.size());
}

transfer read_least_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf, std::size_t least)
{
    transfer t;
    // At least one read is made even when least is 0, unless buf is empty. With a buf of 4096 and
    // least 100, a first read of 60 bytes is followed by one for 4036 at offset + 60; if that
    // gives 512, the loop stops at 572.
    for (bool called = false; t.count < buf.size() && (t.count < least || !called); called = true) {
        long n = sys::read_at(f.fd, buf.data() + t.count, buf.size() - t.count, offset + t.count);
        if (n < 0) {
            t.err = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
        t.count += static_cast<std::size_t>(n);
    }
    return t;
}

bool read_exact_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf)
{
    transfer t = read_bytes_at(f, offset, buf);
    return t.err == 0 && t.count == buf.size();
}

transfer write_bytes(file_handle& f, std::span<const std::uint8_t> buf)
{
    transfer t;
    while (t.count < buf.size()) {
        long n = sys::write(f.fd, buf.data() + t.count, buf.size() - t.count);
        // A write that takes nothing counts as EIO; otherwise the loop would never end. So err is
        // 0 only when all of buf was written, and write_exact() needs no look at count.
        if (n <= 0) {
            t.err = n < 0 && errno != 0 ? errno : EIO;
            break;
        }
        t.count += static_cast<std::size_t>(n);
    }
    return t;
}

bool write_exact(file_handle& f, std::span<const std::uint8_t> buf)
{
    return write_bytes(f, buf).err == 0;
}

bool seek_to(file_handle& f, std::uint64_t offset)
{
    return sys::seek(f.fd, offset);
}

bool truncate_file(file_handle& f, std::uint64_t length)
{
    return sys::truncate(f.fd, length);
}

bool sync_file(file_handle& f)
{
    return sys::sync(f.fd);
}

bool size_of(file_handle& f, std::uint64_t& size)
{
    sys::file_status st;
    if (!sys::status_of(f.fd, st))
        return false;
    size = st.size;
    return true;
}

bool lock_first_byte(file_handle& f)
{
    return sys::try_lock_first_byte(f.fd);
}

bool identify_file(file_handle& f, file_identity& id)
{
    sys::file_status st;
    if (!sys::status_of(f.fd, st))
        return false;
    id = {st.device, st.inode};
    return true;
}

bool close_file(file_handle& f)
{
    if (f.fd < 0)
        return false;
    // The handle gives up the descriptor before the close, so that even after a failed close the
    // destructor does not close that number again.
    int fd = std::exchange(f.fd, -1);
    return sys::close(fd) == 0;
}

// Called only when pos equals len. The end and an error both stick: pos and len stay equal, so
// each later call comes back here and gets the same answer without another read.
static bool refill(text_file& t)
{
    if (t.at_end || t.err != 0)
        return false;
    long n = sys::read(t.file.fd, t.buf.data(), t.buf.size());
    if (n < 0) {
        t.err = errno != 0 ? errno : EIO;
        return false;
    }
    if (n == 0) {
        t.at_end = true;
        return false;
    }
    t.pos = 0;
    t.len = static_cast<std::size_t>(n);
    return true;
}

// Stores no terminating zero. A carriage return is dropped wherever it stands and takes no room:
// with max 2, "ab\r\n" gives "ab" and full, then "\n" and newline. A last line without a newline
// comes back as end_of_file with length above 0.
text_line read_text_line(text_file& t, char* out, std::size_t max)
{
    text_line line;
    while (line.length < max) {
        if (t.pos == t.len && !refill(t)) {
            line.end = t.err != 0 ? line_end::failed : line_end::end_of_file;
            return line;
        }
        std::uint8_t c = t.buf[t.pos++];
        if (c == '\r')
            continue;
        if (c == 0x1A) {
            // Ctrl-Z: nothing after it is part of the file.
            t.at_end = true;
            // Drops what is still buffered; otherwise the next call would serve the bytes after
            // Ctrl-Z.
            t.pos = t.len;
            line.end = line_end::end_of_file;
            return line;
        }
        out[line.length++] = static_cast<char>(c);
        if (c == '\n') {
            line.end = line_end::newline;
            return line;
        }
    }
    line.end = line_end::full;
    return line;
}

// Appends the bytes of piece but its carriage returns; false when the
// memory could not be had.
static bool append_without_cr(std::string& out, std::string_view piece)
{
    return allocated([&] {
        // For "a\rb\rc" the loop appends "a" and "b", and the line after it the remaining "c".
        for (std::size_t cr; (cr = piece.find('\r')) != std::string_view::npos; piece.remove_prefix(cr + 1))
            out.append(piece.substr(0, cr));
        out.append(piece);
    });
}

// Gathers a line of any length, newline included, over as many refills as it takes. At end_of_file
// or failed, out may hold the start of a line.
line_end read_whole_line(text_file& t, std::string& out)
{
    out.clear();
    for (;;) {
        if (t.pos == t.len && !refill(t))
            return t.err != 0 ? line_end::failed : line_end::end_of_file;
        const char* from = reinterpret_cast<const char*>(t.buf.data()) + t.pos;
        std::string_view rest(from, t.len - t.pos);
        std::size_t newline = rest.find('\n');
        std::string_view piece = rest.substr(0, newline == std::string_view::npos ? rest.size() : newline + 1);
        // Looked for only up to the newline: in "ab\n\x1A" the first call returns "ab\n", and the
        // next one meets Ctrl-Z and ends the file with out empty.
        std::size_t ctrl_z = piece.find('\x1A');
        if (ctrl_z != std::string_view::npos) {
            // Nothing after it is part of the file.
            piece = piece.substr(0, ctrl_z);
            t.at_end = true;
            t.pos = t.len;
        } else {
            t.pos += piece.size();
        }
        if (!append_without_cr(out, piece)) {
            t.err = ENOMEM;
            return line_end::failed;
        }
        // Tested before the newline, which in this case lies behind Ctrl-Z and was cut off with
        // the rest.
        if (ctrl_z != std::string_view::npos)
            return line_end::end_of_file;
        if (newline != std::string_view::npos)
            return line_end::newline;
    }
}

} // namespace platform
