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
error_line open_hidden_data(base_writer& w, hidden_file*& out)
{
    hidden_file h;
    h.path = hidden_path(w, ".sqd.new");
    h.file = platform::create_native(w.disk, h.path, platform::create_mode::exclusive).file;
    if (!h.file && h.file.err == EEXIST)
        h.file = platform::open_native(h.path, platform::access::read_write);
    if (!h.file)
        return lines::dw25_create;
    w.hidden.push_back(std::move(h));
    out = &w.hidden.back();
    return msgbase::lock_base_file(out->file);
}

// Under the lock: whether the data file is still what the way was chosen by.
bool base_made_meanwhile(const base_writer& w, std::string_view net_area)
{
    platform::forget_listings(w.disk);
    platform::file_lookup found = platform::find_file(w.disk, std::string(net_area) + ".sqd");
    if (found.status != platform::found::yes)
        return static_cast<bool>(w.replaced);
    return found.size >= base_header_size || !w.replaced;
}

error_line write_data(hidden_file& hd, const summary_message& s, std::string_view net_area)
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
    platform::created_file c = platform::create_file(w.disk, w.index_path, platform::create_mode::keep_existing);
    w.index_created = c.is_new;
    w.index = std::move(c.file);
    if (!w.index)
        return lines::dw27_index_create;
    w.index_path = c.path;
    if (!platform::size_of(w.index, w.index_size))
        return lines::dw27_index_create;
    const squish_index_entry entry{base_header_size, 1, s.name_hash};
    if (error_line e = write_at(w, which_file::index, 0, encode_squish_index_entry(entry), lines::dw28_index_write,
                                lines::dw28_index_write);
        !e.empty())
        return e;
    if (error_line e = truncate_to(w, which_file::index, index_entry_size, lines::dw28_index_write); !e.empty())
        return e;
    if (error_line e = sync(w, which_file::index, lines::dw28_index_write); !e.empty())
        return e;
    if (w.index_created && !platform::sync_parent_dir(w.index_path))
        return lines::dw27_index_create;
    return {};
}

} // namespace

error_line write_new_base(base_writer& w, const summary_message& s, std::string_view net_area, bool& whole,
                          bool& again)
{
    // DOS has no name that begins with the dot of its extension.
    if (w.stem.empty() || w.stem.front() == '.')
        return lines::dw25_create;
    hidden_file* hd = nullptr;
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
    error_line e = place_hidden(w, *hd, w.data_path, lines::dw25_create, whole);
    if (hd->placed)
        w.data = std::move(hd->file); // its close, the last, releases the lock
    return e;
}

} // namespace squish
