// Putting one remembered change back.
#include "msgbase/undo.h"

namespace msgbase {

// Undoes one step by truncating the file or rewriting its old bytes, returning false when a file
// call fails.
bool put_back(platform::file_handle& f, const undo_step& s)
{
    switch (s.kind) {
    case undo_kind::appended:
        return platform::truncate_file(f, s.offset);
    // For a cut, writing the old bytes from the offset grows the file again.
    case undo_kind::overwritten:
    case undo_kind::cut:
        return s.old.empty() || (platform::seek_to(f, s.offset) && platform::write_exact(f, s.old));
    case undo_kind::cut_too_long:
    case undo_kind::created:
        break;
    }
    return true;
}

} // namespace msgbase
