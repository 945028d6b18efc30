// A new base: the data file is written and synced under a hidden name in the
// net area's directory, the index is written in place and synced, and only
// then is the data file renamed into place, and the directory synced. A crash
// leaves the old state (no data file, or the short one), perhaps with the new
// index beside it, which the next run replaces as it writes the base anew; or
// the whole new base. No crash leaves a new data file beside an old index.
//
// The hidden data file carries the lock while it is written: a second run
// that meant to make the same base waits for it, and then finds the base
// made and appends to it. A program that held the old short data file open
// keeps a file that is no longer in the directory.
#include "squish/new_base.h"

#include <cerrno>

#include "msgbase/lock.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "squish/lines.h"

namespace squish {

namespace {

squish_base_header new_header(const summary_message& s, std::string_view net_area)
{
    squish_base_header h;
    h.header_len = base_header_size;
    h.msg_count = 1;
    h.high_msg = 1;
    h.high_water = 1;
    h.next_uid = 2;
    // base_name takes the first 80 bytes of a longer path, without a NUL.
    for (std::size_t i = 0; i < h.base_name.size() && i < net_area.size(); i++)
        h.base_name[i] = static_cast<std::uint8_t>(net_area[i]);
    h.first_frame = base_header_size;
    h.last_frame = base_header_size;
    h.end_frame = static_cast<std::uint32_t>(base_header_size + frame_header_size) + s.body_length;
    h.frame_header_size = frame_header_size;
    return h;
}

// The hidden data file, made or (a crashed run's leftover) opened, and locked.
error_line open_hidden_data(base_writer& w, msgbase::staged_file*& out)
{
    out = msgbase::add_staged(w.files, staged_path(w, base_file::data, staged_suffix), true);
    if (out == nullptr)
        return lines::dw25_create;
    return msgbase::lock_base_file(out->file);
}

// Under the lock: whether the data file is still what the way was chosen by.
bool base_made_meanwhile(const base_writer& w, std::string_view net_area)
{
    platform::forget_listings(w.files.disk);
    platform::file_lookup found = platform::find_file(w.files.disk, file_path(net_area, base_file::data));
    if (found.status != platform::found::yes)
        return static_cast<bool>(w.replaced);
    return found.size >= base_header_size || !w.replaced;
}

error_line write_data(msgbase::staged_file& hd, const summary_message& s, std::string_view net_area)
{
    base_header_bytes header = encode_squish_base_header(new_header(s, net_area));
    std::vector<std::uint8_t> image(header.begin(), header.end());
    std::vector<std::uint8_t> frame = frame_bytes(s, frame_header_size, 0);
    image.insert(image.end(), frame.begin(), frame.end());
    if (!platform::truncate_file(hd.file, 0) || !platform::write_exact(hd.file, image) ||
        !platform::sync_file(hd.file))
        return lines::dw26_write;
    return {};
}

// The index in place: the one entry, on disk before the data file appears.
error_line write_index(base_writer& w, const summary_message& s)
{
    if (!open_or_create_index(w))
        return lines::dw27_index_create;
    const squish_index_entry entry{base_header_size, 1, s.name_hash};
    return rewrite_index(w, index_entry_size, &entry, 0, lines::dw28_index_write, lines::dw27_index_create);
}

} // namespace

error_line write_new_base(base_writer& w, const summary_message& s, std::string_view net_area, bool& whole,
                          bool& again)
{
    // DOS has no name that begins with the dot of its extension.
    if (w.stem.empty() || w.stem.front() == '.')
        return lines::dw25_create;
    msgbase::staged_file* hd = nullptr;
    if (error_line e = open_hidden_data(w, hd); !e.empty())
        return e;
    if (base_made_meanwhile(w, net_area)) {
        again = true;
        return {};
    }
    remove_leftovers(w, false);
    if (error_line e = write_data(*hd, s, net_area); !e.empty())
        return e;
    if (error_line e = write_index(w, s); !e.empty())
        return e;
    error_line e = msgbase::place_and_sync(w.files.disk, *hd, data(w).path, lines::dw25_create, whole);
    if (hd->placed)
        data(w).handle = std::move(hd->file); // its close, the last, releases the lock
    return e;
}

} // namespace squish
