// Way C: a new base of one message, which appears whole or not at all.
#pragma once

#include <string_view>

#include "squish/base_writer.h"
#include "squish/message_frame.h"

namespace squish {

// Writes the new base. data(w).path is the data file's path (the short data
// file that it replaces, held locked in w.replaced, or the name as written),
// w.dir and w.stem name the hidden file beside it. again: another run made
// the base meanwhile, and nothing was written. whole: a failure after which
// the new base stands in place.
error_line write_new_base(base_writer& w, const summary_message& s, std::string_view net_area, bool& whole,
                          bool& again);

} // namespace squish
