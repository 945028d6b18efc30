// An area as a reader of the board's areas gives it to the walk: its format,
// its path, its tag, and where it was named. The walk, the toss filter and
// the dispatch see nothing else of the file it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/format.h"

namespace druvo {

struct area_record {
    msgbase::format format = msgbase::format::ftsc;
    std::string path; // a *.MSG directory, or a base's path without extension
    // As the summary's section header shows it ("AREA->" and the tag): an
    // area line's tag holds the rest of the line and its newline.
    std::string tag;
    // A base named by a native path is shown as written in its "Scanning"
    // line; one named by a DOS path is shown upper-cased.
    bool shown_as_written = false;
    std::string_view file; // the file that named it, as the reader names it
    std::uint32_t line = 0; // and its line there, from 1
};

// What a reader gives for each call: the next area, the end of the areas,
// or a failure whose line the reader has printed (the run ends).
enum class area_read { area, end, fatal };

} // namespace druvo
