// The undo log of a writer: every change to a file of a base is remembered
// before it is made, so that a failed append can put the base back as it
// was. Each writer keeps its own files and the order of its undo; the kinds
// of step and the putting back of one are the same for every format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace msgbase {

enum class undo_kind {
    overwritten,  // bytes written over old ones: old holds them (cut at the old end)
    cut,          // the file cut at offset: old holds the cut bytes
    cut_too_long, // the file cut at offset, the cut too long to keep: it stays cut
    appended,     // bytes written at the end, which was at offset: cut back to it
    created,      // the file was made by this append: removed again
};

struct undo_step {
    undo_kind kind = undo_kind::overwritten;
    std::size_t file = 0;          // which of the writer's files
    std::uint64_t offset = 0;      // where the change began
    std::vector<std::uint8_t> old; // the bytes the change replaced
};

// Puts back one overwritten, cut or appended step; the writer itself undoes
// what only it knows how to (a file it made, a cut it could not keep). A
// step with no old bytes to write back costs no call.
bool put_back(platform::file_handle& f, const undo_step& s);

} // namespace msgbase
