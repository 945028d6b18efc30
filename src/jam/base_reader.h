// Reading a JAM base, for the scanner and the writer alike: the index front
// to back in pieces of bounded size, message headers through a window of
// positioned reads that serves several headers lying close together, and
// the walk over a header's subfields. The memory is the same whatever the
// base holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jam/records.h"
#include "msgbase/read_window.h"
#include "platform/charset.h"
#include "platform/file.h"

namespace jam {

// One read of the index takes this many entries (64 KiB).
constexpr std::size_t index_piece_entries = 8192;
// A window of header reads holds at most this many bytes.
constexpr std::size_t header_window_size = 65536;
// Of a header's subfields only the first bytes are ever read: the names
// come first in every base seen. A subfield that reaches past them ends the
// walk, as one that reaches past subfield_len does.
constexpr std::size_t subfield_look = 4096;
static_assert(msg_header_size + subfield_look <= header_window_size, "a header and its look fit a window");

// The index, read once from the front through a file opened elsewhere.
// size is taken when it is opened; a short last entry is never part of a
// piece.
struct index_reader {
    platform::file_handle* file = nullptr;
    std::uint64_t size = 0;
    std::uint64_t next = 0; // the entry number of the next piece
    std::vector<std::uint8_t> bytes;
    int err = 0; // why the last read failed
};

enum class piece_read { ok, end, failed };

// The entries of the next piece, numbered from first.
struct index_piece {
    std::uint64_t first = 0;
    std::size_t count = 0;
};

piece_read next_index_piece(index_reader& r, index_piece& piece);
jam_index_entry piece_entry(const index_reader& r, std::size_t i);

// A header asked for: its index position and where it starts.
struct wanted_header {
    std::uint64_t position = 0;
    std::uint32_t offset = 0;
};

// The header file as a window of bytes. The size is that of the file when
// it was taken; with may_grow (a reader beside a tosser) it is taken again
// once before a header is found past it.
struct header_window {
    platform::file_handle* file = nullptr;
    std::uint64_t file_size = 0;
    bool may_grow = false;
    bool size_retaken = false;
    msgbase::read_window bytes; // of header_window_size
    long reads = 0;             // positioned reads made, for the cost tests
    int err = 0;                // why the last read failed
};

void init_window(header_window& w, platform::file_handle& file, std::uint64_t file_size, bool may_grow);

enum class header_status {
    ok,
    unsigned_header, // inside the file, without the signature
    past_end,        // its fixed part, or a signed header's subfields, past the end of the file
    failed,          // a read that failed, or came up short of the size taken
};

struct header_view {
    jam_msg_header header;
    std::span<const std::uint8_t> subfields; // the first min(subfield_len, look) bytes
};

// The header of wanted.front(), with up to look (at most subfield_look)
// bytes of its subfields. When
// the window does not hold it, a new window starts at it and reaches over
// the headers after it in wanted that lie within header_window_size, and
// over look bytes of subfields past the last of them; never past the file.
header_status fetch_header(header_window& w, std::span<const wanted_header> wanted, std::size_t look,
                           header_view& out);

// Where a window that starts at wanted.front() ends.
std::uint64_t plan_window_end(std::span<const wanted_header> wanted, std::size_t look, std::uint64_t file_size);

// The first subfield of each kind that DRUVO uses, cut at a NUL and to the
// widths of the *.MSG fields without their NUL; each NUL-terminated, empty
// when missing. A subfield's kind is its lo_id.
struct message_names {
    std::array<std::uint8_t, 36> sender{};
    std::array<std::uint8_t, 36> receiver{};
    std::array<std::uint8_t, 72> subject{};
};

message_names walk_subfields(std::span<const std::uint8_t> subfields, std::uint32_t subfield_len);

// The whole value of the first subfield of a kind, as far as the bytes hold
// it; empty when there is none.
std::string_view subfield_value(std::span<const std::uint8_t> subfields, std::uint32_t subfield_len,
                                std::uint16_t lo_id);

// The charset that the FTSKLUDGE subfields (CHRS, else CODEPAGE) name, read
// from the same bytes as the names; a kludge that reaches past them is left
// unread. nullopt: none named.
std::optional<platform::charset> charset_of_subfields(std::span<const std::uint8_t> subfields,
                                                      std::uint32_t subfield_len);

} // namespace jam
