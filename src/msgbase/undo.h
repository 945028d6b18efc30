// The undo log of a writer: every change to a file of a base is remembered
// before it is made, so that a failed store can put the base back as it
// was. The kinds of step and the putting back of one are the same for every
// format; msgbase::file_set keeps the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace msgbase {

enum class undo_kind {
    overwritten,  // bytes written at offset: old holds those they replaced (as many as the file held)
    cut,          // the file cut at offset: old holds the cut bytes
    cut_too_long, // the file cut at offset, the cut too long to keep: it stays cut
    appended,     // bytes written at the end, which was at offset: cut back to it
    created,      // the file was made by this store: removed again
};

struct undo_step {
    undo_kind kind = undo_kind::overwritten;
    std::size_t file = 0;          // which of the writer's files
    std::uint64_t offset = 0;      // where the change began
    std::vector<std::uint8_t> old; // the bytes the change replaced
    // An overwrite that may have made the file longer: its size before, to
    // cut back to (UINT64_MAX: unknown, never cut).
    std::uint64_t size_before = UINT64_MAX;
};

// Puts back one overwritten, cut or appended step; the file set undoes
// what only it knows how to (a file it made, a cut it could not keep). A
// step with no old bytes to write back costs no write.
bool put_back(platform::file_handle& f, const undo_step& s);

} // namespace msgbase
