// Fuzzes the Squish scanner on a whole base: pieces 0, 1 and 2 are the
// lastread file, the index and the data file (each may be absent); piece 3,
// when present, spreads the index over a zero gap of up to 3 MiB and a
// second copy, so that an index too large for one read is read in pieces;
// piece 4, when present, opens a gap of zeros of up to 256 KiB in the data
// file and moves the index entries behind it with their frames, so that
// frames lie farther apart than one read of frame headers takes. The
// console and the result must be those that the base's rules give, which
// read each frame's headers by themselves; on a UTF-8 console, which
// reads the control information with the headers, the same lines, safe to
// show.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "framing.h"
#include "harness.h"
#include "platform/le.h"
#include "platform/text_field.h"
#include "report/report.h"
#include "shown_text.h"
#include "squish/scan_squish.h"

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

// The scan, worked out from the files' bytes.
outcome scan_model(const std::optional<std::string>& sql, const std::optional<std::string>& sqi,
                   const std::optional<std::string>& sqd, const report::user_name& user)
{
    outcome o;
    o.printed = "\nScanning SQUISH: ECHO\n";
    auto stop = [&](const char* line) {
        o.printed += line;
        o.printed += '\n';
        return o;
    };
    std::uint32_t last_read = 0;
    if (!sql)
        stop("Could not open LASTREAD read file");
    else if (sql->size() < 4)
        return stop("Error #SD1: reading .SQL file");
    else
        last_read = platform::get_u32(as_bytes(*sql), 0);
    if (!sqi)
        return stop("Error #SL4: could not open index file");
    if (sqi->empty())
        return stop("Error #SL3: during index file read");
    if (!sqd)
        return stop("Error #SL5: could not open message file");
    if (sqd->size() < 2)
        return stop("Error #SL6: reading message file");
    bytes d = as_bytes(*sqd);
    const std::uint32_t header_len = platform::get_u16(d, 0);
    if (header_len < 132 || header_len > 32768 || d.size() < header_len)
        return stop("Error #SL8: reading message file");
    const std::uint32_t fhs = platform::get_u16(d, 130);
    if (fhs + 248 > 65535)
        return stop("Error #SL8: reading message file");
    if (last_read == 0)
        last_read = platform::get_u32(d, 16);
    if (!(platform::get_u32(d, 20) - 1u > last_read))
        return o;
    const auto msg_count = static_cast<std::int32_t>(platform::get_u32(d, 4));
    const std::uint64_t entries = sqi->size() / 12;
    const std::uint64_t positions = msg_count <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(msg_count), entries);
    bytes index = as_bytes(*sqi);
    bool matched = false;
    for (std::uint64_t p = 0; p < positions; p++) {
        std::uint32_t at = platform::get_u32(index, p * 12), uid = platform::get_u32(index, p * 12 + 4);
        if (uid <= last_read || at < header_len)
            continue;
        if (std::uint64_t{at} + fhs + 238 > d.size())
            return stop("Error #SS11: reading file during scan");
        std::array<std::uint8_t, 238> m;
        std::copy_n(d.begin() + at + fhs, m.size(), m.begin());
        // DRUVO's own summaries are passed over.
        if (platform::field_text(std::span(m).subspan(4, 36)) == "DRUVO 2.02" &&
            platform::field_text(std::span(m).subspan(76, 72)) == "Mail Received")
            continue;
        if (!report::is_for_user(std::span(m).subspan(40, 36), user))
            continue;
        std::string line;
        report::format_console_line(line, static_cast<std::int16_t>(p + 1), platform::field_text(std::span(m).subspan(4, 36)),
                                    platform::field_text(std::span(m).subspan(76, 72)));
        o.printed += line;
        matched = true;
    }
    o.matched = matched;
    return o;
}

// The gap that piece 4 opens: its first 4 bytes are the gap's length, the
// next 4 the offset where it opens.
void open_gap(std::string_view gap, std::string& sqi, std::string& sqd)
{
    if (gap.size() < 8)
        return;
    const std::string head(gap.substr(0, 8));
    bytes g = as_bytes(head);
    const std::uint32_t length = platform::get_u32(g, 0) % (256u << 10);
    const std::uint32_t at = platform::get_u32(g, 4) % static_cast<std::uint32_t>(sqd.size() + 1);
    sqd.insert(at, length, '\0');
    auto index = std::span(reinterpret_cast<std::uint8_t*>(sqi.data()), sqi.size());
    for (std::size_t e = 0; e + 12 <= sqi.size(); e += 12)
        if (std::uint32_t frame = platform::get_u32(index, e); frame >= at)
            platform::put_u32(index, e, frame + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    fuzz::input_run run;
    fuzz::clear_dir(run);
    auto parts = fuzz::split_parts(data, size, 5);
    std::string sqi(parts[1].value_or("")), sqd(parts[2].value_or(""));
    if (parts[1] && parts[2] && parts[4])
        open_gap(*parts[4], sqi, sqd);
    fuzz::put_optional("echo.sql", parts[0]);
    fuzz::put_optional("echo.sqi", parts[1] ? std::optional<std::string_view>(sqi) : std::nullopt);
    fuzz::put_optional("echo.sqd", parts[2] ? std::optional<std::string_view>(sqd) : std::nullopt);
    if (parts[1] && parts[3] && parts[3]->size() >= 4) {
        std::uint32_t gap = platform::get_u32(as_bytes(std::string(parts[3]->substr(0, 4))), 0) % (3u << 20);
        int fd = ::open("echo.sqi", O_WRONLY | O_CLOEXEC);
        off_t at = static_cast<off_t>(sqi.size() + gap);
        if (fd < 0 || ::pwrite(fd, sqi.data(), sqi.size(), at) != static_cast<ssize_t>(sqi.size()) ||
            ::ftruncate(fd, at + static_cast<off_t>(sqi.size())) != 0)
            fuzz::fail("cannot spread the index");
        ::close(fd);
    }
    const report::user_name user = report::make_user_name("john", "smith");
    outcome want = scan_model(fuzz::get_file("echo.sql"), fuzz::get_file("echo.sqi"), fuzz::get_file("echo.sqd"), user);

    fuzz::console_begin(run);
    report::summary_report r;
    r.text.assign(report::report_header);
    report::scan_context ctx{run.context, r, user, true, {}};
    const report::outcome o = squish::scan_squish(ctx, "echo", "ECHO\n", "ECHO");
    const bool got = report::area_matched(o, 0, ctx.matches);
    std::string printed = fuzz::console_end(run);
    fuzz::expect_no_open_file();
    fuzz::expect(printed == want.printed, "the console of the scan");
    fuzz::expect(got == want.matched, "the result");
    fuzz::expect(r.text.size() + report::report_trailer.size() + 1 <= report::report_capacity, "the report");

    // A UTF-8 console, which reads the control information with the
    // headers: the same frames, lines and result.
    fuzz::console_begin(run);
    run.console.mode = platform::console_mode::utf8;
    report::summary_report shown_report;
    shown_report.text.assign(report::report_header);
    report::scan_context shown{run.context, shown_report, user, true, {}};
    fuzz::expect(squish::scan_squish(shown, "echo", "ECHO\n", "ECHO") == o, "the outcome on a UTF-8 console");
    fuzz::expect(shown.matches == ctx.matches && shown_report.text == r.text, "the matches on a UTF-8 console");
    fuzz::expect_shown_as(fuzz::console_end(run), printed);
    fuzz::expect_no_open_file();
    return 0;
}
