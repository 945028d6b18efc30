// The header window: the same headers as one read each, in the order asked
// for, in few reads where headers lie close together and in small reads
// where they do not; and whole scans of bases larger than a window. The
// charset that a header's kludge subfields name.
#include "jam/base_reader.h"

#include <gtest/gtest.h>

#include <optional>

#include "jam_board.h"
#include "jam_fixture.h"
#include "patch.h"
#include "platform/file.h"
#include "platform/text_field.h"
#include "support.h"

namespace {

using jam::wanted_header;

struct plan_case {
    const char* what;
    std::vector<std::uint32_t> offsets;
    std::size_t look;
    std::uint64_t file_size;
    std::uint64_t end;
};

TEST(HeaderWindow, ThePlannedEnd)
{
    const plan_case cases[] = {
        {"one header and its look", {2000}, 4096, 1 << 20, 2000 + 76 + 4096},
        {"never past the file", {2000}, 4096, 2100, 2100},
        {"over the headers after it", {1024, 1200, 1500}, 100, 1 << 20, 1500 + 76 + 100},
        {"stops at one that goes back", {5000, 1024, 9000}, 0, 1 << 20, 5000 + 76},
        {"a repeat is served too", {5000, 5000, 5200}, 0, 1 << 20, 5200 + 76},
        {"stops at one past the window", {1024, 1024 + 65536, 2000}, 0, 1 << 30, 1024 + 76},
        {"never more than a window", {1024, 1024 + 65536 - 76}, 4096, 1 << 30, 1024 + 65536},
    };
    for (const plan_case& c : cases) {
        std::vector<wanted_header> w;
        for (std::uint32_t o : c.offsets)
            w.push_back({w.size(), o});
        EXPECT_EQ(jam::plan_window_end(w, c.look, c.file_size), c.end) << c.what;
    }
}

board::jam_base many_messages(int n)
{
    board::jam_base b;
    for (int i = 0; i < n; i++) {
        board::jam_message m;
        m.from = "From " + std::to_string(i);
        m.to = i % 3 == 0 ? "John Smith" : "Ann Lee";
        m.subject = "Subject " + std::to_string(i);
        b.messages.push_back(m);
    }
    return b;
}

struct window_run {
    std::vector<std::string> senders;
    long reads = 0;
    std::size_t largest_window = 0;
};

// Fetches the headers of the messages in the order given, as the scanner
// does, and what each one's sender is.
window_run fetch_in_order(const board::jam_files& f, const std::vector<std::size_t>& order, std::size_t look)
{
    board::write_file("echo.jhr", f.jhr);
    platform::file_handle h = platform::open_native("echo.jhr", platform::access::read);
    jam::header_window w;
    jam::init_window(w, h, f.jhr.size(), false);
    std::vector<wanted_header> wanted;
    for (std::size_t k : order)
        wanted.push_back({k, f.headers[k]});
    window_run r;
    for (std::size_t i = 0; i < wanted.size(); i++) {
        jam::header_view v;
        EXPECT_EQ(jam::fetch_header(w, std::span(wanted).subspan(i), look, v), jam::header_status::ok) << i;
        r.largest_window = std::max(r.largest_window, w.bytes.held);
        r.senders.push_back(std::string(platform::field_text(jam::walk_subfields(v.subfields, v.header.subfield_len).sender)));
    }
    r.reads = w.reads;
    return r;
}

std::vector<std::string> senders_of(const board::jam_base& b, const std::vector<std::size_t>& order)
{
    std::vector<std::string> out;
    for (std::size_t k : order)
        out.push_back(b.messages[k].from);
    return out;
}

TEST(HeaderWindow, HeadersCloseTogetherComeInFewReads)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    const board::jam_base b = many_messages(2000);
    const board::jam_files f = board::jam_base_bytes(b);
    std::vector<std::size_t> all, every_other;
    for (std::size_t k = 0; k < 2000; k++) {
        all.push_back(k);
        if (k % 2 == 0)
            every_other.push_back(k);
    }
    const std::uint64_t span = f.jhr.size() - 1024;
    for (const auto* order : {&all, &every_other}) {
        window_run r = fetch_in_order(f, *order, jam::subfield_look);
        EXPECT_EQ(r.senders, senders_of(b, *order));
        EXPECT_LE(r.reads, static_cast<long>(span / 65536 + 2));
        EXPECT_LE(r.largest_window, 65536u);
    }
}

TEST(HeaderWindow, OffsetsThatGoBackOrRepeat)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    const board::jam_base b = many_messages(1500);
    const board::jam_files f = board::jam_base_bytes(b);
    const std::vector<std::size_t> order = {1400, 3, 3, 1499, 0, 700, 699, 1400, 2, 1};
    window_run r = fetch_in_order(f, order, jam::subfield_look);
    EXPECT_EQ(r.senders, senders_of(b, order));
}

TEST(HeaderWindow, AFarHeaderCostsOneSmallRead)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    const board::jam_base b = many_messages(3000);
    const board::jam_files f = board::jam_base_bytes(b);
    // Headers far apart: each its own read, of its header and the bytes of
    // subfields looked at, no more.
    const std::vector<std::size_t> order = {10, 1500, 2990};
    window_run r = fetch_in_order(f, order, jam::subfield_look);
    EXPECT_EQ(r.senders, senders_of(b, order));
    EXPECT_EQ(r.reads, 3);
    EXPECT_LE(r.largest_window, 76 + jam::subfield_look);
    // The writer's count looks at no subfields.
    r = fetch_in_order(f, order, 0);
    EXPECT_LE(r.largest_window, 76u);
}

// A scan of a base that spans many windows gives the lines of one read per
// header; a header cut by the end of the file still ends it with JS5 there.
TEST(HeaderWindow, AScanOverManyWindows)
{
    support::temp_dir d;
    support::scoped_cwd here(d.path);
    board::jam_base b = many_messages(3000);
    b.lastread = {board::jam_lastread_for("john smith", 1000)};
    board::jam_files f = board::jam_base_bytes(b);
    // The index names the headers from the last to the first.
    for (std::size_t k = 0; k < 3000; k++)
        support::patch_u32(f.jdx, support::jam_entry_offset_at(k), f.headers[2999 - k]);
    board::write_jam_files("echo", f);
    std::string want;
    for (std::size_t k = 1000; k < 3000; k++) {
        const board::jam_message& m = b.messages[2999 - k];
        if (m.to == "John Smith")
            want += jamtest::console_line(k + 1, m.from, m.subject);
    }
    EXPECT_EQ(jamtest::scan_echo().out, jamtest::scanning_echo + want);

    // In index order, a cut inside header 2000: the matches before it stay.
    f = board::jam_base_bytes(b);
    f.jhr.resize(f.headers[2000] + 40);
    board::write_jam_files("echo", f);
    std::string before;
    for (std::size_t k = 1000; k < 2000; k++)
        if (b.messages[k].to == "John Smith")
            before += jamtest::console_line(k + 1, b.messages[k].from, b.messages[k].subject);
    EXPECT_EQ(jamtest::scan_echo().out,
              jamtest::scanning_echo + before + "Error #JS5: reading JAM message header\n");
}

// Subfields as a header holds them: each an 8-byte header and its data.
std::string subfields_of(const std::vector<board::jam_subfield>& list)
{
    std::string out;
    for (const board::jam_subfield& f : list) {
        const jam::subfield_header_bytes h =
            jam::encode_jam_subfield_header({f.lo_id, f.hi_id, static_cast<std::uint32_t>(f.data.size())});
        out.append(h.begin(), h.end());
        out += f.data;
    }
    return out;
}

TEST(Subfields, TheCharsetThatTheKludgeSubfieldsName)
{
    const board::jam_subfield sender{2, 0, "Ann Lee"};
    struct {
        const char* what;
        std::vector<board::jam_subfield> list;
        std::size_t held_less; // bytes of the subfields not looked at
        std::uint32_t len_less; // subfield_len short of the subfields by
        std::optional<platform::charset> want;
    } cases[] = {
        {"CHRS over the CODEPAGE before it", {sender, {2000, 0, "CODEPAGE: 866"}, {2000, 0, "CHRS: KOI8-R 2"}}, 0, 0,
         platform::charset::koi8_r},
        {"CODEPAGE alone", {{2000, 0, "CODEPAGE: 866"}, sender}, 0, 0, platform::charset::cp866},
        {"the first CHRS decides", {{2000, 0, "chrs: latin-1 2"}, {2000, 0, "CHRS: CP866 2"}}, 0, 0,
         platform::charset::iso8859_1},
        {"an unknown name decides too: the default", {{2000, 0, "CHRS: EBCDIC 2"}, {2000, 0, "CHRS: CP866 2"}}, 0, 0,
         std::nullopt},
        {"another kind of subfield is no kludge", {sender, {4, 0, "CHRS: CP866 2"}}, 0, 0, std::nullopt},
        {"a kludge cut by the bytes looked at", {sender, {2000, 0, "CHRS: CP866 2"}}, 5, 0, std::nullopt},
        {"a kludge past subfield_len", {sender, {2000, 0, "CHRS: CP866 2"}}, 0, 1, std::nullopt},
        {"none", {sender}, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string all = subfields_of(c.list);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(all.data());
        const std::span<const std::uint8_t> held(bytes, all.size() - c.held_less);
        const auto len = static_cast<std::uint32_t>(all.size() - c.len_less);
        EXPECT_EQ(jam::charset_of_subfields(held, len), c.want) << c.what;
    }
}

} // namespace
