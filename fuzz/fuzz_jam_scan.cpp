// Fuzzes the JAM scanner on a whole base: pieces 0, 1 and 2 are the
// lastread file, the index and the header file (each may be absent; the
// scan never reads the text file); piece 3, when present, puts a run of
// deleted entries of up to 256 KiB between the index's entries and a second
// copy of them, so that the index is read in several pieces; piece 4, when
// present, opens a gap of zeros of up to 256 KiB in the header file and
// moves the entries behind it with their headers, so that headers lie
// farther apart than one window of header reads. The console and the
// result must be those that the format's rules give, which read each
// header by itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "framing.h"
#include "harness.h"
#include "jam/crc.h"
#include "jam/scan_jam.h"
#include "platform/le.h"
#include "report/report.h"

namespace {

using bytes = std::span<const std::uint8_t>;

bytes as_bytes(const std::string& s)
{
    return bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

struct outcome {
    std::string printed;
    bool matched = false; // the driver counts the area as one with mail
};

struct names {
    std::string from, to, subject;
};

// The first subfield of each kind, cut at a NUL and to 35, 35 and 71 bytes;
// the walk ends at a subfield past subfield_len, or a wanted one whose cut
// value runs past the bytes looked at.
names walk(bytes subs, std::uint64_t subfield_len)
{
    names n;
    bool have[3] = {};
    for (std::uint64_t at = 0; at + 8 <= subs.size();) {
        const std::uint16_t id = platform::get_u16(subs, static_cast<std::size_t>(at));
        const std::uint64_t len = platform::get_u32(subs, static_cast<std::size_t>(at + 4)), data = at + 8;
        if (data + len > subfield_len)
            break;
        const int kind = id == 2 ? 0 : id == 3 ? 1 : id == 6 ? 2 : -1;
        if (kind >= 0 && !have[kind]) {
            const std::uint64_t take = std::min<std::uint64_t>(len, kind == 2 ? 71 : 35);
            if (data + take > subs.size())
                break;
            std::string v(reinterpret_cast<const char*>(subs.data()) + data, static_cast<std::size_t>(take));
            v = v.substr(0, v.find('\0'));
            (kind == 0 ? n.from : kind == 1 ? n.to : n.subject) = v;
            have[kind] = true;
        }
        at = data + len;
    }
    return n;
}

std::uint32_t lastread_of(const std::string& jlr, std::uint32_t crc)
{
    for (std::size_t at = 0; at + 16 <= jlr.size(); at += 16)
        if (platform::get_u32(as_bytes(jlr), at) == crc)
            return platform::get_u32(as_bytes(jlr), at + 8);
    return 0;
}

// One new message of the index: false when its header ends the area.
bool examine(const std::string& jhr, std::uint32_t at, std::uint32_t number, const report::user_name& user,
             outcome& o)
{
    bytes h = as_bytes(jhr);
    if (std::uint64_t{at} + 76 > h.size() || jhr.compare(at, 4, std::string("JAM\0", 4)) != 0)
        return false;
    const std::uint64_t subfield_len = platform::get_u32(h, at + 8);
    if (at + 76 + subfield_len > h.size())
        return false;
    if ((platform::get_u32(h, at + 52) & 0x80000000) != 0)
        return true;
    names n = walk(h.subspan(at + 76, static_cast<std::size_t>(std::min<std::uint64_t>(subfield_len, 4096))), subfield_len);
    if (n.from == "DRUVO 2.02" && n.subject == "Mail Received")
        return true;
    std::array<std::uint8_t, 36> to{};
    std::copy(n.to.begin(), n.to.end(), to.begin());
    if (!report::is_for_user(to, user))
        return true;
    std::string line;
    report::format_console_line(line, number, n.from, n.subject);
    o.printed += line;
    o.matched = true;
    return true;
}

// The scan, worked out from the files' bytes.
outcome scan_model(const std::optional<std::string>& jlr, const std::optional<std::string>& jdx,
                   const std::optional<std::string>& jhr, const report::user_name& user)
{
    outcome o;
    o.printed = "\nScanning JAM   : ECHO\n";
    auto stop = [&](const char* line) {
        o.printed += line;
        o.printed += '\n';
        o.matched = false;
        return o;
    };
    if (!jlr)
        o.printed += "Could not open LASTREAD read file\n";
    const std::uint32_t last_read = jlr ? lastread_of(*jlr, jam::jam_crc(user.full)) : 0;
    if (!jhr)
        return stop("Error #JL1: could not open JAM header file");
    if (jhr->size() < 1024 || jhr->compare(0, 4, std::string("JAM\0", 4)) != 0)
        return stop("Error #JL2: reading JAM header file");
    if (!jdx)
        return stop("Error #JL3: could not open JAM index file");
    const std::uint32_t base = platform::get_u32(as_bytes(*jhr), 20);
    for (std::size_t k = 0; k + 8 <= jdx->size(); k += 8) {
        const std::uint32_t at = platform::get_u32(as_bytes(*jdx), k + 4);
        const auto number = static_cast<std::uint32_t>(base + k / 8);
        if (at == 0xFFFFFFFF || number <= last_read)
            continue;
        if (!examine(*jhr, at, number, user, o))
            return stop("Error #JS5: reading JAM message header");
    }
    return o;
}

// The gap that piece 4 opens: its first 4 bytes are the gap's length, the
// next 4 the offset where it opens.
void open_gap(std::string_view gap, std::string& jdx, std::string& jhr)
{
    if (gap.size() < 8)
        return;
    const std::string head(gap.substr(0, 8));
    const std::uint32_t length = platform::get_u32(as_bytes(head), 0) % (256u << 10);
    const std::uint32_t at = platform::get_u32(as_bytes(head), 4) % static_cast<std::uint32_t>(jhr.size() + 1);
    jhr.insert(at, length, '\0');
    auto index = std::span(reinterpret_cast<std::uint8_t*>(jdx.data()), jdx.size());
    for (std::size_t e = 0; e + 8 <= jdx.size(); e += 8)
        if (std::uint32_t h = platform::get_u32(index, e + 4); h >= at && h != 0xFFFFFFFF)
            platform::put_u32(index, e + 4, h + length);
}

// Piece 3: deleted entries between the index and a copy of it.
void spread_index(std::string_view spread, std::string& jdx)
{
    if (spread.size() < 4)
        return;
    const std::string head(spread.substr(0, 4));
    const std::uint32_t entries = platform::get_u32(as_bytes(head), 0) % (32u << 10);
    const std::string copy = jdx.substr(0, jdx.size() - jdx.size() % 8);
    jdx = copy + std::string(std::size_t{entries} * 8, '\xFF') + jdx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 5);
    std::string jdx(parts[1].value_or("")), jhr(parts[2].value_or(""));
    if (parts[1] && parts[2] && parts[4])
        open_gap(*parts[4], jdx, jhr);
    if (parts[1] && parts[3])
        spread_index(*parts[3], jdx);
    fuzz::put_optional("echo.jlr", parts[0]);
    fuzz::put_optional("echo.jdx", parts[1] ? std::optional<std::string_view>(jdx) : std::nullopt);
    fuzz::put_optional("echo.jhr", parts[2] ? std::optional<std::string_view>(jhr) : std::nullopt);
    const report::user_name user = report::make_user_name("john", "smith");
    outcome want = scan_model(fuzz::get_file("echo.jlr"), fuzz::get_file("echo.jdx"), fuzz::get_file("echo.jhr"), user);

    fuzz::console_begin(run);
    report::summary_report r;
    r.text.assign(report::report_header);
    report::scan_context ctx{run.context, r, user, true, {}};
    const report::outcome o = jam::scan_jam(ctx, "echo", "ECHO\n", "ECHO");
    const bool got = report::area_matched(o, 0, ctx.matches);
    std::string printed = fuzz::console_end(run);
    fuzz::expect_no_open_file();
    fuzz::expect(printed == want.printed, "the console of the scan");
    fuzz::expect(got == want.matched, "the result");
    fuzz::expect(r.text.size() + report::report_trailer.size() + 1 <= report::report_capacity, "the report");
    return 0;
}
