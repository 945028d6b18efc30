// The reader's view of a JAM base.
#include "jam_check.h"

#include <algorithm>

#include "board.h"
#include "patch.h"

namespace support {

namespace {

constexpr std::uint32_t deleted_entry = 0xFFFFFFFF;
constexpr std::uint32_t deleted_bit = 0x80000000;
// The length is given because the constructor would otherwise stop at the NUL and keep three
// bytes.
const std::string jam_signature("JAM\0", 4);

// Keeps a missing file (nothing) apart from an empty one (an empty string).
std::optional<std::string> file_or_none(const std::string& path)
{
    return board::file_exists(path) ? std::optional(board::read_file(path)) : std::nullopt;
}

// The flags are separate from the strings so that an empty first subfield still counts as found
// and a later one of its kind does not replace it.
struct names {
    std::string from, to, subject;
    bool have_from = false, have_to = false, have_subject = false;
};

// The first subfield of each kind among the bytes there are, up to a NUL;
// the walk ends at a subfield that runs past subfield_len, or at a wanted
// one whose value (cut to its width) runs past the bytes.
names walk(const std::string& subs, std::uint64_t subfield_len, std::size_t width_from = SIZE_MAX,
           std::size_t width_subject = SIZE_MAX)
{
    names n;
    for (std::size_t at = 0; at + 8 <= subs.size();) {
        const std::uint32_t id = static_cast<std::uint8_t>(subs[at]) | static_cast<std::uint8_t>(subs[at + 1]) << 8;
        // Kept in 64 bits, so that a length near 0xFFFFFFFF cannot wrap round and pass the check
        // below.
        const std::uint64_t len = get_u32(subs, at + jam_dat_len_at), data = at + jam_subfield_data_at;
        if (data + len > subfield_len)
            break;
        std::string* field = id == 2 ? &n.from : id == 3 ? &n.to : id == 6 ? &n.subject : nullptr;
        bool* have = id == 2 ? &n.have_from : id == 3 ? &n.have_to : id == 6 ? &n.have_subject : nullptr;
        if (have != nullptr && !*have) {
            // Only the bytes up to the width need to be there: a subject of 100 bytes read at
            // width 71 is accepted when 71 of them are present. Subfields of other kinds, or
            // repeated ones, are stepped over without looking for their bytes.
            const std::uint64_t take = std::min<std::uint64_t>(len, id == 6 ? width_subject : width_from);
            if (data + take > subs.size())
                break;
            *field = subs.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(take));
            *field = field->substr(0, field->find('\0'));
            *have = true;
        }
        at = static_cast<std::size_t>(data + len);
    }
    return n;
}

// Holds references only, so both strings and the view must outlive it. check_jam_base calls entry
// once for each index entry in use, and the results gather in v.
struct checker {
    const std::string& jhr;
    const std::string& jdt;
    jam_view& v;

    void find(const std::string& what)
    {
        if (v.problem.empty())
            v.problem = what;
        v.findings.push_back(what);
    }

    // One named header: whole and signed (else the base's named headers are
    // not all whole), then its text; listed unless deleted.
    void entry(std::uint64_t k, std::uint32_t at)
    {
        const std::string where = "entry " + std::to_string(k) + " (header at " + std::to_string(at) + ")";
        // The size is tested first, since compare throws when its position lies past the end of
        // the string. The sum is in 64 bits because an index may name an offset near 4 GiB.
        if (std::uint64_t{at} + jam_header_size > jhr.size() || jhr.compare(at, 4, jam_signature) != 0) {
            v.named_whole = false;
            find(where + ": no whole signed header");
            return;
        }
        const std::uint64_t end = std::uint64_t{at} + jam_header_size + get_u32(jhr, at + jam_subfield_len_at);
        if (end > jhr.size()) {
            v.named_whole = false;
            find(where + ": subfields past the end of the header file");
            return;
        }
        // The maximum, because the index need not name headers in file order. Deleted messages
        // count here too, so their headers are never taken for a tail left behind the named ones.
        v.headers_end = std::max(v.headers_end, end);
        if ((get_u32(jhr, at + jam_attribute_at) & deleted_bit) == 0)
            v.not_deleted++;
        const std::uint64_t txt = get_u32(jhr, at + jam_txt_offset_at), len = get_u32(jhr, at + jam_txt_len_at);
        // Tested before the deleted bit, so a deleted message whose text lies outside the file is
        // still a finding, though it would not be listed.
        if (txt + len > jdt.size()) {
            find(where + ": text past the end of the text file");
            return;
        }
        if ((get_u32(jhr, at + jam_attribute_at) & deleted_bit) != 0)
            return;
        jam_listed m;
        // The number follows from the index position and not from the header's own field: with a
        // base number of 1, entry 4 is message 5.
        m.number = static_cast<std::uint32_t>(v.base_msg_num + k);
        m.hdr_offset = at;
        m.header = jhr.substr(at, static_cast<std::size_t>(end - at));
        m.text = jdt.substr(static_cast<std::size_t>(txt), static_cast<std::size_t>(len));
        names n = walk(m.header.substr(jam_header_size), end - at - jam_header_size);
        m.from = n.from;
        m.to = n.to;
        m.subject = n.subject;
        v.listed.push_back(std::move(m));
    }
};

} // namespace

jam_view check_jam_base(const std::optional<std::string>& jhr, const std::optional<std::string>& jdt,
                        const std::optional<std::string>& jdx)
{
    jam_view v;
    // Without a header file the view stays at its defaults, with no finding, even if the other
    // files are there.
    if (!jhr)
        return v;
    v.exists = true;
    if (jhr->size() < jam_block_size || jhr->compare(0, 4, jam_signature) != 0) {
        v.problem = "the header block is short or unsigned";
        v.findings.push_back(v.problem);
        return v;
    }
    v.mod_counter = get_u32(*jhr, jam_mod_counter_at);
    v.active_msgs = get_u32(*jhr, jam_active_msgs_at);
    v.base_msg_num = get_u32(*jhr, jam_base_msg_num_at);
    const std::string index = jdx.value_or("");
    // A missing index is accepted while the header file holds nothing but its block. In either
    // case the reading goes on with an empty index, which lists nothing.
    if (!jdx && jhr->size() > jam_block_size) {
        v.problem = "no index beside messages";
        v.findings.push_back(v.problem);
    }
    // An index of 20 bytes gives two whole entries and a partial one, which is noted but not read.
    v.entries = index.size() / 8;
    v.partial_entry = index.size() % 8 != 0;
    // A named string, because the checker keeps a reference to it. A missing text file reads as
    // empty, so a header that claims any text then gives a finding.
    const std::string text = jdt.value_or("");
    checker c{*jhr, text, v};
    for (std::uint64_t k = 0; k < v.entries; k++)
        if (std::uint32_t at = get_u32(index, jam_entry_offset_at(static_cast<std::size_t>(k))); at != deleted_entry)
            c.entry(k, at);
    return v;
}

jam_view check_jam_files(const std::string& base_path)
{
    return check_jam_base(file_or_none(base_path + ".jhr"), file_or_none(base_path + ".jdt"),
                          file_or_none(base_path + ".jdx"));
}

std::map<std::string, std::optional<std::string>> jam_files_of(const std::string& base_path)
{
    std::map<std::string, std::optional<std::string>> files;
    // Every ending gets a key, even for a missing file, so comparing two of these maps also shows
    // a file that was created or removed.
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"})
        files[ext] = file_or_none(base_path + ext);
    return files;
}

// These two fields depend on where in the base the message was appended. Zeroing them in a copy of
// the header lets equal summaries at different places compare equal.
std::string jam_summary_key(const jam_listed& m)
{
    std::string key = m.header;
    patch_u32(key, jam_msg_num_at, 0);
    patch_u32(key, jam_txt_offset_at, 0);
    return key + m.text;
}

std::string jam_message_key(const jam_listed& m)
{
    // The number comes from the index, so an old message that moved to another position gets
    // another key even if its bytes are the same.
    return std::to_string(m.number) + ":" + m.header + m.text;
}

std::vector<std::string> jam_message_keys(const jam_view& v)
{
    std::vector<std::string> keys;
    for (const jam_listed& m : v.listed)
        keys.push_back(jam_message_key(m));
    return keys;
}

bool is_jam_summary(const jam_listed& m)
{
    return m.from == "DRUVO 2.02" && m.subject == "Mail Received";
}

bool ends_in_own_tail(const jam_view& v, const std::string& jhr)
{
    // headers_end can be relied on only when every named header was whole. The view must have been
    // read from this same jhr, or the tail is measured from the wrong place.
    if (!v.exists || !v.named_whole || jhr.size() <= v.headers_end)
        return false;
    const std::uint64_t tail = jhr.size() - v.headers_end;
    if (tail < jam_header_size)
        return true;
    if (tail > jam_header_size + 4096)
        return false;
    const std::string h = jhr.substr(static_cast<std::size_t>(v.headers_end));
    const std::uint64_t subfield_len = get_u32(h, jam_subfield_len_at);
    // A header that ends before the tail does has something after it: with 200 bytes of subfields
    // it covers 276, so a tail of 300 is refused. A tail of 150 is a header cut short and goes on
    // to the names.
    if (h.compare(0, 4, jam_signature) != 0 || jam_header_size + subfield_len < tail)
        return false;
    // The names as the writer reads them: cut to the *.MSG widths, within
    // subfield_len and the bytes there are.
    const std::string subs = h.substr(jam_header_size, static_cast<std::size_t>(subfield_len));
    // The declared length is passed although subs may hold fewer bytes, so a value cut off beyond
    // its width is still read. If the cut comes before the subject is complete to that width, the
    // subject stays empty and the answer is false.
    names n = walk(subs, subfield_len, 35, 71);
    return n.from == "DRUVO 2.02" && n.subject == "Mail Received";
}

} // namespace support
