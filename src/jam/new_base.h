// A new JAM base, whole or not at all: its files are written and synced
// under hidden names beside their places and renamed into them, the text,
// index and lastread files first, the header file last, with the directory
// synced after each. The lastread file is made empty, and only when there
// is none: a tosser that finds a base without one makes the base anew over
// it, and what DRUVO stored would be lost. Until the header file is in place there is no base,
// so a crash leaves either the whole base or none, and the next run makes
// it again (replacing the hidden files of the run that was stopped).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "jam/file_names.h"
#include "jam/summary.h"
#include "platform/dir.h"
#include "report/status.h"

namespace jam {

// The names of a base, found as the writer makes them: each the existing
// entry of that name in any case, or the name as written.
struct base_names {
    std::array<std::string, base_file_count> paths; // by base_file
    std::array<bool, base_file_count> exist{};
};

enum class create_outcome {
    created,
    appeared, // another run made the base meanwhile: append to it
    failed,
};

// The header file of the new base is the hidden one, locked, until it is
// renamed: a second writer waits for it as for the lock of a base.
create_outcome create_base(platform::disk& disk, const base_names& names, const jam_summary& s,
                           report::error_line& failed);

// Removes what a creation stopped after its header file was in place (or a
// run that found the base made meanwhile) left of its hidden names beside
// the base's header, text and index files: once the header file is there
// no creation writes them again. Called by an append that holds the lock
// and has its summary on disk; a removal that fails is left to the next.
void remove_stopped_creation(platform::disk& disk, const std::string& header_path, const std::string& text_path,
                             const std::string& index_path);

} // namespace jam
