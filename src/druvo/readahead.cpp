// The read-ahead: one thread finds the areas of the source and resolves
// their files' names on a disk of its own; readers take the areas in order
// and hint what each scan will read. The data that decides what comes next
// (the lastread, the index, the listing) is read for real; the message
// headers, frames and windows are only hinted, so that one reader has many
// reads in flight without waiting for any. An area whose files the cache
// holds already (a warm board, or one a tosser has just written) gets no
// hints, and a board whose first areas the cache holds gets none at all. The
// threads run at a lower priority than the walk, which comes first where
// cores are few.
#include "druvo/readahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "druvo/area_list.h"
#include "msgbase/format.h"
#include "ftsc/file_names.h"
#include "ftsc/msg_header.h"
#include "jam/base_reader.h"
#include "jam/crc.h"
#include "jam/records.h"
#include "platform/dir.h"
#include "platform/memory.h"
#include "platform/sys.h"
#include "squish/frame_window.h"
#include "squish/records.h"

namespace druvo {

namespace {

// How far ahead of the walk the areas are found, and how many readers hint
// them.
constexpr std::uint32_t areas_ahead = 64;
constexpr std::size_t reader_count = 8;
// After this many areas in a row that the cache held, the board is taken
// for one that the cache holds (a warm run) and the reads ahead end: their
// threads, even idle, would cost the walk more than they could save it.
constexpr std::uint32_t cached_run = 32;
// A reader's buffer: a piece of an index or a lastread file.
constexpr std::size_t piece_bytes = 64 << 10;
// What a message file's hint covers: its header and the start of its text.
constexpr std::uint64_t ftsc_hint_bytes = ftsc::header_size + 512;
// The JAM lastread piece, as the scanner reads it.
constexpr std::size_t jam_lastread_piece = jam::lastread_piece_records * jam::lastread_size;

// An area found ahead of the walk, its files' names resolved: an FTSC
// area's directory; a Squish base's .sqd, .sqi, .sql; a JAM base's .jhr,
// .jdx, .jlr. A name that was not found is empty.
struct ahead_area {
    std::uint32_t ordinal = 0;
    msgbase::format format = msgbase::format::ftsc;
    std::array<std::string, 3> files;
};

} // namespace

struct readahead_state {
    readahead_request request;
    toss_filter filter;
    std::uint32_t user_crc = 0;
    std::mutex lock;
    std::condition_variable room; // the finder waits for the walk
    std::condition_variable work; // the readers wait for areas, the start for the finder
    std::atomic<std::uint32_t> walk_at{0};
    // The walk's ordinal at which the finder, waiting, wants waking: the
    // walk wakes it seldom, and never while it has room.
    std::atomic<std::uint32_t> wake_at{UINT32_MAX};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint32_t> cached_areas{0}; // found in the cache, in a row
    bool ready = false;        // the finder has its view of the drives
    bool source_ended = false; // the finder found its last area
    std::deque<ahead_area> found;
    std::vector<sys::thread_id> threads;
};

namespace {

// --- Waiting on the walk ----------------------------------------------------

// Waits until the area is within reach of the walk; false when stopping.
// Once out of reach, the finder sleeps until the walk has come half the
// reach nearer, so that the walk wakes it once every few areas.
bool wait_for_room(readahead_state& s, std::uint32_t ordinal)
{
    if (ordinal <= s.walk_at + areas_ahead)
        return !s.stopping;
    const std::uint32_t at = ordinal - areas_ahead / 2;
    std::unique_lock<std::mutex> hold(s.lock);
    s.wake_at = at;
    s.room.wait(hold, [&] { return s.stopping || s.walk_at >= at; });
    s.wake_at = UINT32_MAX;
    return !s.stopping;
}

void hand_over(readahead_state& s, ahead_area&& a)
{
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.found.push_back(std::move(a));
    }
    s.work.notify_one();
}

void mark(readahead_state& s, bool& flag)
{
    {
        std::lock_guard<std::mutex> hold(s.lock);
        flag = true;
    }
    s.work.notify_all();
}

// The next area that the walk has not passed; false at the end.
bool take_area(readahead_state& s, ahead_area& out)
{
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        s.work.wait(hold, [&] { return s.stopping || s.source_ended || !s.found.empty(); });
        if (s.stopping || s.found.empty())
            return false;
        out = std::move(s.found.front());
        s.found.pop_front();
        if (out.ordinal >= s.walk_at)
            return true;
    }
}

// Whether the area is still worth hinting: the walk has not passed it.
bool wanted(const readahead_state& s, std::uint32_t ordinal)
{
    return !s.stopping.load(std::memory_order_relaxed) && ordinal >= s.walk_at.load(std::memory_order_relaxed);
}

// --- Finding the areas --------------------------------------------------------

// The walk's source read once more, from its start and silently: the same
// reader of each kind, with a console of its own that is never written.
struct ahead_source {
    area_source source;
    std::unique_ptr<platform::console> console = std::make_unique<platform::console>();
    bool opened = false;
};

area_read next_ahead(ahead_source& src, platform::disk& disk, area_record& out)
{
    report::run_context run{*src.console, disk};
    if (!src.opened) {
        src.opened = true;
        if (open_area_source(src.source, run, area_voice::silent) != area_read::area)
            return area_read::end;
    }
    return next_area(src.source, run, out);
}

// A file (or directory) of an area; empty when it is not there. The disk
// finds the directory of an area's files once for all of them.
std::string resolved_name(platform::disk& disk, const std::string& path)
{
    platform::resolved_path r = platform::resolve_dos_path(disk, path);
    return r.status == platform::found::yes ? r.path : std::string();
}

// The area's files; false when it is not there for its scanner.
bool resolve_area(platform::disk& disk, const area_record& area, ahead_area& out)
{
    const msgbase::format_facts& facts = msgbase::facts(area.format);
    // The base's first file, then its index and its lastread file.
    const std::array<std::size_t, 3> slots = area.format == msgbase::format::jam ? std::array<std::size_t, 3>{0, 2, 3}
                                                                                 : std::array<std::size_t, 3>{0, 1, 2};
    out.format = area.format;
    if (facts.file_count == 0)
        out.files[0] = resolved_name(disk, area.path);
    for (std::size_t i = 0; facts.file_count != 0 && i < slots.size(); i++)
        out.files[i] = resolved_name(disk, area.path + std::string(facts.extensions[slots[i]]));
    return !out.files[0].empty();
}

// Every area of the source, each handed over once the walk is near it.
void find_areas(readahead_state& s)
{
    platform::disk disk;
    disk.cwd = s.request.start_dir;
    disk.drives = platform::read_drive_map();
    disk.drives_read = true;
    mark(s, s.ready);
    ahead_source src;
    src.source.kind = s.request.source;
    src.source.config_path = s.request.config_path;
    area_record area;
    for (std::uint32_t ordinal = 1; next_ahead(src, disk, area) == area_read::area; ordinal++) {
        // The walk counts its areas from 0 for the toss log's binding.
        if (s.request.filter != nullptr && !match_toss_log(s.filter, ordinal - 1, area.tag))
            continue;
        if (!wait_for_room(s, ordinal))
            return;
        if (s.cached_areas >= cached_run)
            return;
        ahead_area a;
        a.ordinal = ordinal;
        if (resolve_area(disk, area, a))
            hand_over(s, std::move(a));
    }
}

void run_finder(void* p)
{
    auto& s = *static_cast<readahead_state*>(p);
    sys::lower_thread_priority();
    // Memory that cannot be had ends the reads ahead, and is no loss.
    platform::allocated([&] { find_areas(s); });
    mark(s, s.ready);
    mark(s, s.source_ended);
}

// --- Hinting an area ----------------------------------------------------------

// A file open for the hints, closed when it goes.
struct hint_file {
    int fd = -1;
    explicit hint_file(const std::string& path) : fd(path.empty() ? -1 : sys::open_read(path.c_str())) {}
    hint_file(const hint_file&) = delete;
    hint_file& operator=(const hint_file&) = delete;
    ~hint_file()
    {
        if (fd >= 0)
            sys::close(fd);
    }
    std::uint64_t size() const
    {
        sys::file_status st;
        return fd >= 0 && sys::status_of(fd, st) && st.regular ? st.size : 0;
    }
};

// Bytes read for real, as far as they come; 0 on failure.
std::size_t read_some(const hint_file& f, std::span<std::uint8_t> buf, std::uint64_t offset)
{
    if (f.fd < 0)
        return 0;
    long n = sys::read_at(f.fd, buf.data(), buf.size(), offset);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void hint(const hint_file& f, std::uint64_t offset, std::uint64_t n)
{
    if (f.fd >= 0 && n > 0)
        sys::hint_read(f.fd, offset, n);
}

// The lastread number of an FTSC area: the exact name, else the first name
// in another case that the listing shows.
std::int16_t ftsc_lastread(const std::string& dir)
{
    std::string path = dir + "/" + std::string(ftsc::lastread_name);
    if (!sys::link_exists(path.c_str())) {
        path.clear();
        if (void* d = sys::open_dir(dir.c_str())) {
            std::string name;
            sys::entry_type type;
            while (path.empty() && sys::read_dir(d, name, type) == 1)
                if (platform::wildcard_match(ftsc::lastread_name, name))
                    path = dir + "/" + name;
            sys::close_dir(d);
        }
    }
    hint_file f(path);
    std::array<std::uint8_t, 4> b{};
    return ftsc::lastread_number_of(std::span(b).first(read_some(f, b, 0)));
}

// Whether the first message after lastread, as a tosser numbers them, is in
// the cache already: then the area was read or written lately, and its
// messages need no hints.
bool first_new_cached(const std::string& dir, std::int16_t lastread)
{
    const hint_file f(dir + "/" + ftsc::msg_file_name(static_cast<std::int16_t>(lastread + 1)));
    return f.fd >= 0 && sys::is_cached(f.fd, 0);
}

// A listed message file that the scan will read: new, not hidden, and an
// ordinary file (asked of the system only when the listing does not say,
// so that no device is ever opened).
bool is_new_message(const std::string& path, const std::string& name, sys::entry_type type, std::int16_t lastread)
{
    if (name.empty() || name.front() == '.' || !platform::wildcard_match(ftsc::scan_pattern, name) ||
        ftsc::msg_number_of(name) <= lastread)
        return false;
    sys::file_status st;
    return type == sys::entry_type::regular ||
           (type == sys::entry_type::link_or_unknown && sys::status_of_path(path.c_str(), st) && st.regular);
}

// Each new message of the listing: its header hinted. True when the cache
// held the area already.
bool hint_ftsc(readahead_state& s, const ahead_area& a)
{
    const std::string& dir = a.files[0];
    const std::int16_t lastread = ftsc_lastread(dir);
    if (first_new_cached(dir, lastread))
        return true;
    void* d = sys::open_dir(dir.c_str());
    if (d == nullptr)
        return false;
    std::string name, path;
    sys::entry_type type;
    while (wanted(s, a.ordinal) && sys::read_dir(d, name, type) == 1) {
        path.assign(dir).append("/").append(name);
        if (is_new_message(path, name, type, lastread))
            hint(hint_file(path), 0, ftsc_hint_bytes);
    }
    sys::close_dir(d);
    return false;
}

// The new entries of a Squish index, in windows as the scanner reads them.
struct squish_walk {
    const hint_file& data;
    std::uint32_t last_read = 0;
    std::uint32_t header_len = 0;
    std::uint64_t headers = 0; // a frame header and a message header
    bool open = false;
    squish::frame_span span;
};

void take_frame(squish_walk& w, std::uint32_t at)
{
    if (w.open && squish::widen_window(w.span, at, w.headers))
        return;
    if (w.open)
        hint(w.data, w.span.start, w.span.end - w.span.start + 512);
    w.span = {at, at + w.headers};
    w.open = true;
}

// The index read in pieces, up to positions entries.
void walk_squish_index(readahead_state& s, const ahead_area& a, const hint_file& index, std::uint64_t positions,
                       squish_walk& w, std::span<std::uint8_t> buf)
{
    constexpr std::size_t entry = squish::index_entry_size;
    const std::size_t per_piece = buf.size() / entry;
    for (std::uint64_t p = 0; p < positions && wanted(s, a.ordinal); p += per_piece) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(per_piece, positions - p));
        const std::size_t got = read_some(index, buf.first(want * entry), p * entry) / entry;
        for (std::size_t i = 0; i < got; i++) {
            const auto e = squish::decode_squish_index_entry(buf.subspan(i * entry).first<entry>());
            if (e.msg_uid > w.last_read && e.frame_offset >= w.header_len)
                take_frame(w, e.frame_offset);
        }
        if (got < want)
            break;
    }
    if (w.open)
        hint(w.data, w.span.start, w.span.end - w.span.start + 512);
}

// Whether a base's header file or data file is in the cache already at its
// start and at its end, where the newest messages are: then the base was
// read or written lately, and needs no hints.
bool base_cached(const hint_file& f)
{
    const std::uint64_t size = f.size();
    return size > 0 && sys::is_cached(f.fd, 0) && sys::is_cached(f.fd, size - 1);
}

bool hint_squish(readahead_state& s, const ahead_area& a, std::span<std::uint8_t> buf)
{
    const hint_file data(a.files[0]);
    if (base_cached(data))
        return true;
    const hint_file index(a.files[1]), lastread(a.files[2]);
    const std::uint64_t index_size = index.size();
    hint(lastread, 0, squish::lastread_size);
    hint(data, 0, squish::base_header_size);
    hint(index, 0, std::min<std::uint64_t>(index_size, buf.size()));
    std::array<std::uint8_t, squish::lastread_size> l{};
    std::array<std::uint8_t, squish::base_header_size> b{};
    const bool have_lastread = read_some(lastread, l, 0) == l.size();
    if (read_some(data, b, 0) != b.size())
        return false;
    const squish::squish_base_header h = squish::decode_squish_base_header(b);
    squish_walk w{data, 0, 0, 0, false, {}};
    w.last_read = have_lastread ? squish::decode_squish_lastread(l).last_read_uid : 0;
    if (w.last_read == 0)
        w.last_read = h.high_water;
    w.header_len = h.header_len;
    w.headers = std::uint64_t{h.frame_header_size} + squish::msg_header_size;
    const auto count = static_cast<std::int32_t>(h.msg_count);
    const std::uint64_t positions = count <= 0 || !(h.next_uid - 1u > w.last_read)
                                        ? 0
                                        : std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                                                  index_size / squish::index_entry_size);
    walk_squish_index(s, a, index, positions, w, buf);
    return false;
}

// The user's last_read_msg in a JAM lastread file; 0 without a record.
std::uint32_t jam_last_read(const hint_file& f, std::uint32_t user_crc, std::span<std::uint8_t> buf)
{
    buf = buf.first(jam_lastread_piece);
    for (std::uint64_t at = 0;; at += buf.size()) {
        const std::size_t got = read_some(f, buf, at);
        if (const std::optional<std::uint32_t> last = jam::user_last_read(buf.first(got), user_crc))
            return *last;
        if (got < buf.size())
            return 0;
    }
}

// The headers of a JAM index piece's new entries, in windows as the scanner
// reads them.
struct jam_walk {
    const hint_file& headers;
    std::uint32_t base_msg_num = 0;
    std::uint32_t last_read = 0;
    bool open = false;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

void take_header(jam_walk& w, std::uint64_t at)
{
    if (w.open && at >= w.start && at + jam::msg_header_size <= w.start + jam::header_window_size) {
        w.end = std::min(std::max(w.end, at + jam::msg_header_size + jam::subfield_look), w.start + jam::header_window_size);
        return;
    }
    if (w.open)
        hint(w.headers, w.start, w.end - w.start);
    w.open = true;
    w.start = at;
    w.end = at + jam::msg_header_size + jam::subfield_look;
}

void walk_jam_index(readahead_state& s, const ahead_area& a, const hint_file& index, jam_walk& w,
                    std::span<std::uint8_t> buf)
{
    constexpr std::size_t entry = jam::index_entry_size;
    for (std::uint64_t first = 0; wanted(s, a.ordinal); first += buf.size() / entry) {
        const std::size_t got = read_some(index, buf, first * entry) / entry;
        for (std::size_t i = 0; i < got; i++) {
            const auto e = jam::decode_jam_index_entry(buf.subspan(i * entry).first<entry>());
            const auto number = static_cast<std::uint32_t>(w.base_msg_num + first + i);
            if (e.hdr_offset != jam::deleted_offset && number > w.last_read)
                take_header(w, e.hdr_offset);
        }
        if (got < buf.size() / entry)
            break;
    }
    if (w.open)
        hint(w.headers, w.start, w.end - w.start);
}

bool hint_jam(readahead_state& s, const ahead_area& a, std::span<std::uint8_t> buf)
{
    const hint_file headers(a.files[0]);
    if (base_cached(headers))
        return true;
    const hint_file index(a.files[1]), lastread(a.files[2]);
    hint(lastread, 0, jam_lastread_piece);
    hint(headers, 0, jam::header_block_size);
    hint(index, 0, std::min<std::uint64_t>(index.size(), buf.size()));
    jam_walk w{headers, 0, 0, false, 0, 0};
    w.last_read = jam_last_read(lastread, s.user_crc, buf);
    std::array<std::uint8_t, jam::header_block_size> b{};
    if (read_some(headers, b, 0) != b.size())
        return false;
    const jam::jam_header_block block = jam::decode_jam_header_block(b);
    if (block.signature != jam::signature)
        return false;
    w.base_msg_num = block.base_msg_num;
    walk_jam_index(s, a, index, w, buf);
    return false;
}

bool hint_area(readahead_state& s, const ahead_area& a, std::span<std::uint8_t> buf)
{
    switch (a.format) {
    case msgbase::format::ftsc: return hint_ftsc(s, a);
    case msgbase::format::squish: return hint_squish(s, a, buf);
    case msgbase::format::jam: return hint_jam(s, a, buf);
    }
    return false;
}

// Each area hinted, the run of areas that the cache held counted.
void hint_areas(readahead_state& s, std::span<std::uint8_t> buf)
{
    ahead_area a;
    while (take_area(s, a)) {
        if (hint_area(s, a, buf))
            s.cached_areas++;
        else
            s.cached_areas = 0;
    }
}

void run_reader(void* p)
{
    auto& s = *static_cast<readahead_state*>(p);
    sys::lower_thread_priority();
    platform::allocated([&] {
        std::vector<std::uint8_t> buf(piece_bytes);
        hint_areas(s, buf);
    });
}

bool wanted_by_environment()
{
    const char* v = sys::environment("DRUVO_READAHEAD");
    return v == nullptr || std::string_view(v) != "0";
}

bool start_threads(readahead_state& s)
{
    sys::thread_id t;
    if (!sys::start_thread(t, run_finder, &s))
        return false;
    s.threads.push_back(t);
    for (std::size_t i = 0; i < reader_count; i++) {
        if (!sys::start_thread(t, run_reader, &s))
            return false;
        s.threads.push_back(t);
    }
    return true;
}

} // namespace

readahead::readahead() = default;

readahead::~readahead()
{
    readahead_stop(*this);
}

void readahead_start(readahead& ahead, const readahead_request& request)
{
    if (ahead.state || !wanted_by_environment())
        return;
    const bool had = platform::allocated([&] {
        ahead.state = std::make_unique<readahead_state>();
        readahead_state& s = *ahead.state;
        s.request = request;
        if (request.filter != nullptr)
            s.filter = *request.filter;
        s.user_crc = jam::jam_crc(request.user);
        s.threads.reserve(1 + reader_count);
    });
    if (!had) {
        ahead.state.reset();
        return;
    }
    if (!start_threads(*ahead.state)) {
        readahead_stop(ahead);
        return;
    }
    // The finder reads the drives' directories before the walk first moves.
    readahead_state& s = *ahead.state;
    std::unique_lock<std::mutex> hold(s.lock);
    s.work.wait(hold, [&] { return s.ready; });
}

void readahead_at(readahead& ahead, std::uint32_t ordinal)
{
    if (!ahead.state)
        return;
    readahead_state& s = *ahead.state;
    s.walk_at = ordinal;
    if (ordinal < s.wake_at)
        return;
    {
        std::lock_guard<std::mutex> hold(s.lock);
    }
    s.room.notify_one();
}

void readahead_stop(readahead& ahead)
{
    if (!ahead.state)
        return;
    readahead_state& s = *ahead.state;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
    }
    s.room.notify_all();
    s.work.notify_all();
    for (sys::thread_id t : s.threads)
        sys::join_thread(t);
    ahead.state.reset();
}

} // namespace druvo
