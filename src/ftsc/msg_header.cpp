// The FTSC header codec and the lastread number.
#include "ftsc/msg_header.h"

#include <algorithm>

#include "platform/le.h"

namespace ftsc {

using platform::get_u16;
using platform::put_u16;

namespace {

// The thirteen words from offset 164 on, in file order.
constexpr std::size_t words_at = 164;

// Header is deduced const when encoding and plain when decoding, so one table of offsets serves
// both directions and they cannot drift apart. Visit gets the member itself, which lets the
// decoder assign through a reference.
template <typename Header, typename Visit>
void each_word(Header& h, Visit visit)
{
    visit(h.times_read, 164);
    visit(h.dest_node, 166);
    visit(h.orig_node, 168);
    visit(h.cost, 170);
    visit(h.orig_net, 172);
    visit(h.dest_net, 174);
    visit(h.dest_zone, 176);
    visit(h.orig_zone, 178);
    visit(h.dest_point, 180);
    visit(h.orig_point, 182);
    visit(h.reply_to, 184);
    visit(h.attribute, 186);
    visit(h.next_reply, 188);
}

// The length comes from the field's own array, and b must hold at + N bytes: the subject ends at
// 72 + 72 = 144, just inside the texts span.
template <std::size_t N>
void copy_field(std::array<std::uint8_t, N>& field, std::span<const std::uint8_t> b, std::size_t at)
{
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, field.begin());
}

} // namespace

std::array<std::uint8_t, header_size> encode_ftsc_msg_header(const ftsc_msg_header& h)
{
    std::array<std::uint8_t, header_size> b{};
    std::copy(h.from_name.begin(), h.from_name.end(), b.begin() + 0);
    std::copy(h.to_name.begin(), h.to_name.end(), b.begin() + 36);
    std::copy(h.subject.begin(), h.subject.end(), b.begin() + 72);
    std::copy(h.date_time.begin(), h.date_time.end(), b.begin() + 144);
    each_word(h, [&](std::uint16_t v, std::size_t at) { put_u16(b, at, v); });
    // 164 + 26 = 190. This ties the word count to the header size but does not count the visits in
    // each_word, so a new word must be added in both places.
    static_assert(words_at + 13 * 2 == header_size);
    return b;
}

ftsc_msg_header decode_ftsc_msg_texts(std::span<const std::uint8_t, texts_size> b)
{
    ftsc_msg_header h;
    copy_field(h.from_name, b, 0);
    copy_field(h.to_name, b, 36);
    copy_field(h.subject, b, 72);
    return h;
}

ftsc_msg_header decode_ftsc_msg_header(std::span<const std::uint8_t, header_size> b)
{
    // The texts decoder leaves the date and the words zero; the next two steps fill them from
    // offset 144, where the texts end.
    ftsc_msg_header h = decode_ftsc_msg_texts(b.first<texts_size>());
    copy_field(h.date_time, b, 144);
    each_word(h, [&](std::uint16_t& v, std::size_t at) { v = get_u16(b, at); });
    return h;
}

std::int16_t lastread_number_of(std::span<const std::uint8_t> first_bytes)
{
    // Keeps the read of bytes 2 and 3 inside the span; the bytes 5, 0, 7, 0 give 7.
    if (first_bytes.size() < 4)
        return 0;
    return platform::get_s16(first_bytes, 2);
}

} // namespace ftsc
