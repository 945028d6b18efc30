// Squish's files in the file set, and its hidden copies.
#include "squish/base_writer.h"

#include "platform/dir.h"
#include "platform/le.h"
#include "squish/lines.h"

namespace squish {

namespace {

std::size_t slot(base_file f)
{
    return static_cast<std::size_t>(f);
}

} // namespace

bool read_frame_header(msgbase::set_file& f, std::uint64_t offset, squish_frame_header& out)
{
    frame_header_bytes b;
    if (!msgbase::read_at(f, offset, b))
        return false;
    out = decode_squish_frame_header(b);
    return true;
}

error_line write_at(base_writer& w, base_file f, std::uint64_t offset, std::span<const std::uint8_t> bytes,
                    error_line seek_failed, error_line write_failed)
{
    return msgbase::write_at(w.files, slot(f), offset, bytes, {seek_failed, seek_failed, write_failed});
}

error_line write_u32_at(base_writer& w, base_file f, std::uint64_t offset, std::uint32_t value,
                        error_line seek_failed, error_line write_failed)
{
    std::array<std::uint8_t, 4> b;
    platform::put_u32(b, 0, value);
    return write_at(w, f, offset, b, seek_failed, write_failed);
}

error_line sync(base_writer& w, base_file f, error_line failed)
{
    return msgbase::sync_one(w.files, slot(f), failed);
}

error_line rewrite_index(base_writer& w, std::uint64_t cut_to, const squish_index_entry* entry,
                         std::uint64_t entry_at, error_line failed, error_line name_failed)
{
    const std::size_t i = slot(base_file::index);
    if (error_line e = msgbase::cut(w.files, i, cut_to, failed, failed); !e.empty())
        return e;
    if (entry != nullptr)
        if (error_line e = write_at(w, base_file::index, entry_at, encode_squish_index_entry(*entry), failed, failed);
            !e.empty())
            return e;
    return msgbase::settle(w.files, i, failed, name_failed);
}

bool open_or_create_index(base_writer& w)
{
    msgbase::set_file& f = index(w);
    platform::created_file c = platform::create_file(w.files.disk, f.path, platform::create_mode::keep_existing);
    if (c.is_new)
        msgbase::note_created(w.files, slot(base_file::index));
    f.handle = std::move(c.file);
    if (!f.handle)
        return false;
    f.path = c.path;
    return msgbase::take_size(f);
}

std::string staged_path(const base_writer& w, base_file f, std::string_view suffix)
{
    return msgbase::hidden_beside(platform::join_path(w.dir, file_path(w.stem, f)), suffix);
}

msgbase::staged_file* stage_copy(base_writer& w, base_file f, std::string_view suffix)
{
    return msgbase::add_staged(w.files, staged_path(w, f, suffix), false);
}

void remove_leftovers(base_writer& w, bool data)
{
    // The index copies of a trim and of a repair (save_squish.cpp, repair.cpp).
    msgbase::remove_leftovers(w.files.disk, {staged_path(w, base_file::index, staged_suffix),
                                             staged_path(w, base_file::index, repaired_suffix)});
    // The hidden data file of a new base: a run that is still writing it
    // holds its lock.
    if (data)
        msgbase::remove_if_unlocked(w.files.disk, staged_path(w, base_file::data, staged_suffix));
}

bool finish(base_writer& w, error_line& failed)
{
    // Everything is on disk now; the closes only release the files.
    msgbase::keep_changes(w.files);
    bool ok = true;
    if (index(w).handle && !msgbase::close_one(w.files, slot(base_file::index), lines::dw28_index_write).empty()) {
        failed = lines::dw28_index_write;
        ok = false;
    }
    if (!msgbase::close_staged(w.files) && ok) {
        failed = lines::dw28_index_write;
        ok = false;
    }
    if (w.replaced)
        platform::close_file(w.replaced);
    if (!msgbase::close_one(w.files, slot(base_file::data), lines::dw12_frame_write).empty() && ok) {
        failed = lines::dw12_frame_write;
        ok = false;
    }
    return ok;
}

void roll_back(base_writer& w)
{
    // The short data file goes after the files of the set, as it did: the
    // new base's own data file carries the lock while it is staged.
    platform::file_handle replaced = std::move(w.replaced);
    msgbase::roll_back(w.files);
    if (replaced)
        platform::close_file(replaced);
}

} // namespace squish
