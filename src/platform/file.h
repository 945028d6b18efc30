// Open files of the board: a move-only handle, exact binary transfers (a
// short transfer is a failure), and text-mode line reads for the area list,
// the toss log and the fidoconfig (every CR byte dropped, the first Ctrl-Z
// ends the file).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// An open file, or the errno of the open that failed. The destructor closes
// a file nobody closed, ignoring the result; writers call close_file().
struct file_handle {
    int fd = -1;
    int err = 0;

    file_handle() = default;
    explicit file_handle(int fd_) : fd(fd_) {}
    static file_handle failed(int err_)
    {
        file_handle f;
        f.err = err_;
        return f;
    }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    file_handle(file_handle&& o) noexcept : fd(o.fd), err(o.err) { o.fd = -1; }
    file_handle& operator=(file_handle&& o) noexcept;
    ~file_handle();

    explicit operator bool() const { return fd >= 0; }
};

enum class access { read, read_write };

// Opens an existing regular file named by a DOS path; a directory, a device
// or a fifo is refused as DOS would refuse it.
struct disk;
file_handle open_file(disk& d, std::string_view dos_path, access how);
// The same, telling the POSIX path it opened or failed to open (as far as
// it was found), for the warning of a file that cannot be read.
file_handle open_file(disk& d, std::string_view dos_path, access how, std::string& posix_path);
file_handle open_native(const std::string& posix_path, access how);

// Reads until buf is full, the file ends or a call fails; err is 0 unless a
// call failed.
struct transfer {
    std::size_t count = 0;
    int err = 0;
};
transfer read_bytes(file_handle& f, std::span<std::uint8_t> buf);

bool read_exact(file_handle& f, std::span<std::uint8_t> buf);

// Positioned reads: the file's own offset is left where it was.
transfer read_bytes_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf);
// The same, but content with the first least bytes: the bytes of buf past
// them are taken as far as the calls that bring those give them, and never
// cost a call of their own (least 0: one call, whatever it brings).
transfer read_least_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf, std::size_t least);
bool read_exact_at(file_handle& f, std::uint64_t offset, std::span<std::uint8_t> buf);

// Writes until all of buf is written or a call fails; count tells how far
// it got either way.
transfer write_bytes(file_handle& f, std::span<const std::uint8_t> buf);
bool write_exact(file_handle& f, std::span<const std::uint8_t> buf);
bool seek_to(file_handle& f, std::uint64_t offset);
bool truncate_file(file_handle& f, std::uint64_t length);
bool sync_file(file_handle& f);
bool size_of(file_handle& f, std::uint64_t& size);
bool lock_first_byte(file_handle& f);

// Which file an open handle reads, whatever name it was opened by: two
// handles of one file give equal identities.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
    friend auto operator<=>(const file_identity&, const file_identity&) = default;
};
bool identify_file(file_handle& f, file_identity& id);

// Closes and reports; the handle is empty afterwards either way.
bool close_file(file_handle& f);

// A file read in text mode.
struct text_file {
    file_handle file;
    std::array<std::uint8_t, 16384> buf{};
    std::size_t pos = 0;
    std::size_t len = 0;
    bool at_end = false; // the file's data or a Ctrl-Z has been reached
    int err = 0;         // a read failed
};

enum class line_end {
    newline,     // the line's newline was taken (it is stored)
    full,        // max characters were taken without a newline
    end_of_file, // the data ran out first (possibly nothing was taken)
    failed,      // a read failed
};

struct text_line {
    std::size_t length = 0;
    line_end end = line_end::end_of_file;
};

// Takes at most max characters into out (which must hold max of them).
text_line read_text_line(text_file& t, char* out, std::size_t max);

// Takes one whole line, of any length, into out (emptied first): newline
// when its newline was taken (it is stored), end_of_file when the data or
// a Ctrl-Z came first (out holds what came before it, perhaps nothing), and
// failed when a read failed or the memory for the line could not be had
// (t.err is then ENOMEM). Never full.
line_end read_whole_line(text_file& t, std::string& out);

} // namespace platform
