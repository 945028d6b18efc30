// The JAM base builder.
#include "jam_board.h"

#include "board.h"
#include "jam/crc.h"
#include "jam/records.h"

namespace board {

namespace {

// Turns a list of messages into the byte images of a JAM base's files and writes them out.
// jam_base_bytes builds the images in memory, so a caller can change them before handing them to
// write_jam_files; write_jam_base does both in one go. Offsets in the headers and index are read
// from the lengths of the growing strings, so each must be taken before its own data is appended.
// The record layouts come from the encoders in namespace jam.
template <typename Bytes>
void append(std::string& out, const Bytes& b)
{
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string subfield_bytes(const jam_message& m)
{
    // Explicit subfields replace the three defaults altogether; the two are not merged.
    std::vector<jam_subfield> subs = m.subfields;
    if (subs.empty())
        subs = {{2, 0, m.from}, {3, 0, m.to}, {6, 0, m.subject}};
    std::string out;
    for (const jam_subfield& s : subs) {
        append(out, jam::encode_jam_subfield_header({s.lo_id, s.hi_id, static_cast<std::uint32_t>(s.data.size())}));
        out += s.data;
    }
    return out;
}

} // namespace

jam_lastread_record jam_lastread_for(const std::string& name, std::uint32_t last_read)
{
    return {jam::jam_crc(name), 0, last_read, last_read};
}

jam_files jam_base_bytes(const jam_base& base)
{
    jam_files f;
    std::uint32_t active = 0;
    // Holds the place of the header block with zeros, so that offsets taken from jhr.size()
    // already count it. The real block needs the number of active messages, known only after the
    // loop.
    f.jhr.assign(jam::header_block_size, '\0');
    for (std::size_t k = 0; k < base.messages.size(); k++) {
        const jam_message& m = base.messages[k];
        const std::string subs = subfield_bytes(m);
        jam::jam_msg_header h;
        h.signature = jam::signature;
        h.revision = 1;
        h.subfield_len = static_cast<std::uint32_t>(subs.size());
        h.msgid_crc = jam::no_crc;
        h.reply_crc = jam::no_crc;
        // With a base_msg_num of 10, the third message (k is 2) gets number 12.
        h.msg_num = m.msg_num.value_or(static_cast<std::uint32_t>(base.base_msg_num + k));
        h.attribute = m.attribute;
        // After two texts of 7 and 5 bytes, the third text starts at 12.
        h.txt_offset = static_cast<std::uint32_t>(f.jdt.size());
        h.txt_len = static_cast<std::uint32_t>(m.text.size());
        h.password_crc = jam::no_crc;
        const auto at = static_cast<std::uint32_t>(f.jhr.size());
        f.headers.push_back(at);
        append(f.jhr, jam::encode_jam_msg_header(h));
        f.jhr += subs;
        f.jdt += m.text;
        jam::jam_index_entry e{m.user_crc.value_or(jam::jam_crc(m.to)), at};
        if (m.entry_deleted)
            e = {0xFFFFFFFF, jam::deleted_offset};
        append(f.jdx, jam::encode_jam_index_entry(e));
        // Either mark of deletion takes a message out of the count, but its header, text and index
        // slot stay, so later entries keep their positions.
        if (!m.entry_deleted && (m.attribute & jam::attribute_deleted) == 0)
            active++;
    }
    jam::jam_header_block b;
    b.signature = jam::signature;
    b.date_created = base.date_created;
    b.mod_counter = base.mod_counter;
    b.active_msgs = base.active_msgs.value_or(active);
    b.password_crc = base.password_crc;
    b.base_msg_num = base.base_msg_num;
    b.reserved.fill(base.reserved_fill);
    jam::header_block_bytes block = jam::encode_jam_header_block(b);
    // Replaces as many bytes as it inserts, so the offsets recorded above still hold.
    f.jhr.replace(0, block.size(), reinterpret_cast<const char*>(block.data()), block.size());
    for (const jam_lastread_record& r : base.lastread)
        append(f.jlr, jam::encode_jam_lastread({r.user_crc, r.user_id, r.last_read_msg, r.high_read_msg}));
    return f;
}

void write_jam_files(const std::string& base_path, const jam_files& f)
{
    write_file(base_path + ".jhr", f.jhr);
    write_file(base_path + ".jdt", f.jdt);
    write_file(base_path + ".jdx", f.jdx);
    if (!f.jlr.empty())
        write_file(base_path + ".jlr", f.jlr);
}

void write_jam_base(const std::string& base_path, const jam_base& base)
{
    write_jam_files(base_path, jam_base_bytes(base));
}

jam_base five_jam_messages()
{
    jam_base b;
    for (int i = 1; i <= 5; i++) {
        jam_message m;
        m.from = "From " + std::to_string(i);
        m.to = i % 2 == 0 ? "John Smith" : "Ann Lee";
        m.subject = "Subject " + std::to_string(i);
        m.text = "text " + std::to_string(i) + "\r";
        b.messages.push_back(m);
    }
    return b;
}

} // namespace board
