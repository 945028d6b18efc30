// The new base under hidden names, then renamed into place.
#include "jam/new_base.h"

#include "jam/crc.h"
#include "jam/lines.h"
#include "msgbase/lock.h"
#include "msgbase/staged_file.h"
#include "platform/dir.h"
#include "platform/file.h"

namespace jam {

namespace {

using report::error_line;

constexpr std::size_t header = slot(base_file::header), text = slot(base_file::text),
                      index = slot(base_file::index), lastread = slot(base_file::lastread);

struct creation {
    platform::disk& disk;
    const base_names& names;
    std::array<msgbase::staged_file, base_file_count> staged; // ".NAME.jhr.new": the file as it is written
    std::array<std::string, base_file_count> kept; // ".NAME.jdt.old": a leftover file, until the base is whole
    std::array<bool, base_file_count> backed_up{};
};

error_line write_whole(platform::file_handle& f, std::span<const std::uint8_t> bytes)
{
    if (!platform::truncate_file(f, 0) || !platform::seek_to(f, 0) || !platform::write_exact(f, bytes) ||
        !platform::sync_file(f))
        return lines::jw3_write;
    return {};
}

// The hidden header file, opened (a stopped run's is taken over) and locked.
error_line open_hidden_header(creation& c, bool& made_here)
{
    if (!msgbase::open_staged(c.disk, c.staged[header], made_here))
        return lines::jw1_create;
    return msgbase::lock_base_file(c.staged[header].file);
}

error_line write_hidden_file(creation& c, std::size_t f, std::span<const std::uint8_t> bytes)
{
    bool made = false;
    if (!msgbase::open_staged(c.disk, c.staged[f], made))
        return lines::jw1_create;
    if (error_line e = write_whole(c.staged[f].file, bytes); !e.empty())
        return e;
    return platform::close_file(c.staged[f].file) ? error_line{} : lines::jw3_write;
}

error_line write_hidden_files(creation& c, const jam_summary& s)
{
    jam_header_block block = new_header_block(s.date);
    block.mod_counter = 1;
    block.active_msgs = 1;
    header_block_bytes b = encode_jam_header_block(block);
    std::vector<std::uint8_t> image(b.begin(), b.end());
    std::vector<std::uint8_t> h = summary_header_bytes(s, block.base_msg_num, 0);
    image.insert(image.end(), h.begin(), h.end());
    index_entry_bytes entry = encode_jam_index_entry({s.receiver_crc, static_cast<std::uint32_t>(header_block_size)});
    std::span<const std::uint8_t> txt(reinterpret_cast<const std::uint8_t*>(s.text.data()), s.text.size());
    if (error_line e = write_hidden_file(c, text, txt); !e.empty())
        return e;
    if (error_line e = write_hidden_file(c, index, entry); !e.empty())
        return e;
    if (!c.names.exist[lastread])
        if (error_line e = write_hidden_file(c, lastread, {}); !e.empty())
            return e;
    return write_whole(c.staged[header].file, image);
}

// Renames a hidden file into its place; a leftover there keeps a second
// name until the base is whole, so that an undo can put it back.
error_line place(creation& c, std::size_t f)
{
    const std::string& target = c.names.paths[f];
    if (c.names.exist[f]) {
        platform::remove_file(c.disk, c.kept[f]); // a stopped run's
        if (!platform::link_file(c.disk, target, c.kept[f]))
            return lines::jw1_create;
        c.backed_up[f] = true;
    }
    return msgbase::place_staged(c.disk, c.staged[f], target) ? error_line{} : lines::jw1_create;
}

error_line place_all(creation& c)
{
    for (std::size_t f : {text, index})
        if (error_line e = place(c, f); !e.empty())
            return e;
    if (!c.names.exist[lastread])
        if (error_line e = place(c, lastread); !e.empty())
            return e;
    if (!platform::sync_parent_dir(c.names.paths[header]))
        return lines::jw3_write;
    if (error_line e = place(c, header); !e.empty())
        return e;
    return platform::sync_parent_dir(c.names.paths[header]) ? error_line{} : lines::jw3_write;
}

void undo_creation(creation& c)
{
    for (std::size_t f : {header, lastread, index, text}) {
        if (f == lastread && c.names.exist[f])
            continue; // a leftover lastread file is never touched
        if (c.staged[f].placed && c.backed_up[f]) {
            platform::rename_file(c.disk, c.kept[f], c.names.paths[f]);
        } else if (c.staged[f].placed) {
            platform::remove_file(c.disk, c.names.paths[f]);
        } else {
            platform::remove_file(c.disk, c.staged[f].path);
            if (c.backed_up[f])
                platform::remove_file(c.disk, c.kept[f]); // the leftover keeps its own name
        }
    }
    platform::sync_parent_dir(c.names.paths[header]);
    platform::close_file(c.staged[header].file);
}

} // namespace

void remove_stopped_creation(platform::disk& disk, const std::string& header_path, const std::string& text_path,
                             const std::string& index_path)
{
    // The lastread file's name as a creation gives it: the header file's,
    // with its own extension.
    const std::string lastread_path =
        header_path.substr(0, header_path.size() - file_path("", base_file::header).size()) +
        file_path("", base_file::lastread);
    const bool removed = msgbase::remove_leftovers(
        disk, {msgbase::hidden_beside(header_path, staged_suffix), msgbase::hidden_beside(text_path, staged_suffix),
               msgbase::hidden_beside(index_path, staged_suffix), msgbase::hidden_beside(lastread_path, staged_suffix),
               msgbase::hidden_beside(text_path, kept_suffix), msgbase::hidden_beside(index_path, kept_suffix)});
    // On disk before the run ends; if this fails, a power loss may bring a
    // name back for the next append to remove.
    if (removed)
        platform::sync_parent_dir(header_path);
}

create_outcome create_base(platform::disk& disk, const base_names& names, const jam_summary& s, error_line& failed)
{
    creation c{disk, names, {}, {}, {}};
    for (std::size_t f : {header, text, index, lastread}) {
        c.staged[f].path = msgbase::hidden_beside(names.paths[f], staged_suffix);
        c.kept[f] = msgbase::hidden_beside(names.paths[f], kept_suffix);
    }
    bool made_here = false;
    failed = open_hidden_header(c, made_here);
    if (!failed.empty() || platform::find_file(c.disk, names.paths[header]).status == platform::found::yes) {
        // Locked by another run, or made into a base by it meanwhile: its
        // hidden file is not this run's to remove.
        platform::close_file(c.staged[header].file);
        if (made_here)
            platform::remove_file(c.disk, c.staged[header].path);
        return failed.empty() ? create_outcome::appeared : create_outcome::failed;
    }
    failed = write_hidden_files(c, s);
    if (failed.empty())
        failed = place_all(c);
    if (!failed.empty()) {
        undo_creation(c);
        return create_outcome::failed;
    }
    bool removed = false;
    for (std::size_t f : {text, index})
        if (c.backed_up[f])
            removed = platform::remove_file(c.disk, c.kept[f]) || removed;
    if (removed)
        platform::sync_parent_dir(c.names.paths[header]); // a name that comes back is the next append's to remove
    // Everything is on disk; the close gives up the lock.
    if (!platform::close_file(c.staged[header].file)) {
        failed = lines::jw3_write;
        return create_outcome::failed;
    }
    return create_outcome::created;
}

} // namespace jam
