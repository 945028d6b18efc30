// One read of a base's index, in pieces of index_piece_entries entries:
// the largest UID among the entries read, the entry at one position, and up
// to two copies written as the pieces go by (the index as a repair leaves
// it, and the index as a trim leaves it), so that neither a repair nor a
// trim reads the index a second time or holds it in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "squish/base_writer.h"
#include "squish/records.h"

namespace squish {

// A piece of the index as the writer reads and copies it: 5,400 entries,
// 64,800 bytes.
constexpr std::size_t index_piece_bytes = 64800;
constexpr std::size_t index_piece_entries = index_piece_bytes / index_entry_size;
static_assert(index_piece_entries * index_entry_size == index_piece_bytes, "a piece holds whole entries");

constexpr std::uint64_t no_position = UINT64_MAX;

// The index as a repair leaves it: the entries [0, read) on disk but the
// one at dropped, then the entry that the repair makes, when it makes one.
struct repaired_index {
    std::uint64_t read = 0;
    std::uint64_t dropped = no_position;
    bool made_last = false;
    squish_index_entry last;

    std::uint64_t size() const { return read - (dropped < read ? 1 : 0) + (made_last ? 1 : 0); }
};

// A copy of the view into a new file: without the entry at skip, with tail
// after the view's entries when add_tail.
struct index_copy {
    platform::file_handle* to = nullptr;
    std::uint64_t skip = no_position;
    bool add_tail = false;
    squish_index_entry tail;
};

struct index_pass {
    repaired_index view;
    std::uint64_t watch = no_position; // a position of the view whose entry is kept
    squish_index_entry watched;
    std::uint32_t max_uid = 0;         // of every entry read, the dropped one too
    index_copy copies[2];
};

// Reads the index once; the copies are written and synced.
error_line run_index_pass(base_writer& w, index_pass& p, error_line read_failed, error_line write_failed);

} // namespace squish
