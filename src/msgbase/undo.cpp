// Putting one remembered change back.
#include "msgbase/undo.h"

namespace msgbase {

namespace {

// An overwrite past the old end: what it added is cut off again (never
// more: a file that a later cut left shorter stays so).
bool cut_back(platform::file_handle& f, const undo_step& s)
{
    std::uint64_t now = 0;
    if (s.size_before == UINT64_MAX || !platform::size_of(f, now))
        return s.size_before == UINT64_MAX;
    return now <= s.size_before || platform::truncate_file(f, s.size_before);
}

} // namespace

bool put_back(platform::file_handle& f, const undo_step& s)
{
    switch (s.kind) {
    case undo_kind::appended:
        return platform::truncate_file(f, s.offset);
    case undo_kind::overwritten:
        if (!s.old.empty() && !(platform::seek_to(f, s.offset) && platform::write_exact(f, s.old)))
            return false;
        return cut_back(f, s);
    case undo_kind::cut:
        return s.old.empty() || (platform::seek_to(f, s.offset) && platform::write_exact(f, s.old));
    case undo_kind::cut_too_long:
    case undo_kind::created:
        break;
    }
    return true;
}

} // namespace msgbase
