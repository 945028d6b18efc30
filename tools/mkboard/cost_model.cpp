// The least that a scan of a board can cost, counted from the board's files
// (druvo-mkboard --cost, and the benchmark's "model" columns). This is an
// independent model of the scan on purpose: it reads the files itself and
// has its own message numbers from file names, its own comparison without
// regard to case and its own splitting of area lines, so that a cost the
// scanner adds, or a rule it gets wrong, shows as a gap between the two
// instead of being counted on both sides. Only the window rule of the Squish
// scanner is shared (squish::widen_window): the model counts the reads that
// rule plans. The JAM header window is planned here by a copy of its rule,
// and the JAM CRC of the user's name comes from the record codecs. Do not
// replace these copies with the product's functions.
#include "cost_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "board.h"
#include "jam/crc.h"
#include "squish/frame_window.h"
#include "squish/records.h"

namespace board {

namespace {

struct dir_entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// What the counter has listed, so that a board of thousands of areas in one
// directory is listed once here too.
struct listing_cache {
    std::map<std::string, std::vector<dir_entry>> dirs;
    std::vector<planned_read>* plan = nullptr;
};

void note_read(std::vector<planned_read>* plan, const std::string& path, std::uint64_t offset, std::uint64_t length)
{
    if (plan != nullptr && length > 0)
        plan->push_back({false, path, offset, length});
}

void note_listing(std::vector<planned_read>* plan, const std::string& dir)
{
    if (plan != nullptr)
        plan->push_back({true, dir, 0, 0});
}

const std::vector<dir_entry>& listing_of(listing_cache& c, const std::string& dir)
{
    auto it = c.dirs.find(dir);
    if (it != c.dirs.end())
        return it->second;
    std::vector<dir_entry> entries;
    note_listing(c.plan, dir);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            entries.push_back({e->d_name, e->d_type});
        ::closedir(d);
    }
    return c.dirs.emplace(dir, std::move(entries)).first->second;
}

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_folded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// The entry of dir named name: that exact name, else the first listed that
// equals it without regard to case.
bool find_name(listing_cache& c, const std::string& dir, const std::string& name, std::string& out)
{
    if (name == "." || name == "..") {
        out = dir + "/" + name;
        return true;
    }
    struct stat st;
    if (::lstat((dir + "/" + name).c_str(), &st) == 0) {
        out = dir + "/" + name;
        return true;
    }
    for (const dir_entry& e : listing_of(c, dir))
        if (same_folded(e.name, name)) {
            out = dir + "/" + e.name;
            return true;
        }
    return false;
}

// Every directory passed on the way is noted in dirs.
bool find_path(listing_cache& c, const std::string& root, const std::vector<std::string>& names,
               std::string& out, std::set<std::string>& dirs)
{
    out = root;
    dirs.insert(out);
    for (const std::string& n : names) {
        if (!find_name(c, out, n, out))
            return false;
        dirs.insert(out);
    }
    return true;
}

bool regular_file(const std::string& path, std::uint64_t& size)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::string file_head(const std::string& path, std::size_t n)
{
    std::string out(n, '\0');
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    ssize_t got = ::read(fd, out.data(), n);
    ::close(fd);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

// A message file's number: white space, a sign, digits, low 16 bits.
std::int16_t number_of(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        i++;
    bool minus = false;
    if (i < name.size() && (name[i] == '-' || name[i] == '+'))
        minus = name[i++] == '-';
    std::uint16_t v = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; i++)
        v = static_cast<std::uint16_t>(v * 10 + static_cast<std::uint16_t>(name[i] - '0'));
    return static_cast<std::int16_t>(minus ? static_cast<std::uint16_t>(0 - v) : v);
}

bool ends_msg(std::string_view name)
{
    return name.size() >= 4 && same_folded(name.substr(name.size() - 4), ".msg");
}

// getdents64 fills buffers of 32 KiB with records of 19 bytes and the name,
// rounded up to 8; one more call finds the end.
long getdents_calls(const std::vector<dir_entry>& entries)
{
    std::uint64_t bytes = 0;
    for (const dir_entry& e : entries)
        bytes += (19 + e.name.size() + 1 + 7) / 8 * 8;
    return static_cast<long>((bytes + 32767) / 32768) + 1;
}

void count_ftsc_area(const std::string& dir, scan_cost& k)
{
    k.ftsc_areas++;
    std::vector<dir_entry> entries;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d))
            entries.push_back({e->d_name, e->d_type});
        ::closedir(d);
    }
    // lastread: the exact name, else the first listed in another case.
    std::string lastread_path;
    struct stat st;
    if (::lstat((dir + "/lastread").c_str(), &st) == 0)
        lastread_path = dir + "/lastread";
    for (std::size_t i = 0; lastread_path.empty() && i < entries.size(); i++)
        if (same_folded(entries[i].name, "lastread"))
            lastread_path = dir + "/" + entries[i].name;
    std::int16_t lastread = 0;
    std::uint64_t size = 0;
    k.openat++;
    if (!lastread_path.empty() && regular_file(lastread_path, size)) {
        std::string b = file_head(lastread_path, 4);
        k.read++;
        k.close++;
        k.bytes_read += b.size();
        note_read(k.plan, lastread_path, 0, b.size());
        if (b.size() == 4)
            lastread = static_cast<std::int16_t>(static_cast<std::uint8_t>(b[2]) |
                                                 static_cast<std::uint8_t>(b[3]) << 8);
    }
    k.openat++;
    k.dir_opens++;
    k.close++;
    k.getdents64 += getdents_calls(entries);
    note_listing(k.plan, dir);
    for (const dir_entry& e : entries) {
        if (e.name.empty() || e.name[0] == '.' || !ends_msg(e.name))
            continue;
        if (e.type == DT_DIR)
            continue;
        if (!regular_file(dir + "/" + e.name, size))
            continue;
        k.messages++;
        if (number_of(e.name) <= lastread)
            continue;
        k.new_messages++;
        k.openat++;
        k.read++;
        k.close++;
        k.bytes_read += std::min<std::uint64_t>(size, 144);
        note_read(k.plan, dir + "/" + e.name, 0, std::min<std::uint64_t>(size, 144));
    }
}

std::uint32_t u32_at(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// What the scanner walks: the index and the data file's size, and which
// entries are new.
struct frame_walk {
    std::string_view index;
    std::uint64_t positions;
    std::uint32_t header_len;
    std::uint32_t last_read;
    std::uint64_t headers; // a frame header and a message header
    std::uint64_t data_size;
    const std::string& data_path;
    bool is_new(std::uint64_t p) const
    {
        return u32_at(index, p * squish::index_entry_size + 4) > last_read &&
               u32_at(index, p * squish::index_entry_size) >= header_len;
    }
    std::uint32_t frame(std::uint64_t p) const { return u32_at(index, p * squish::index_entry_size); }
};

// The reads of frame headers: one positioned read for each window, as the
// scanner plans them (squish::widen_window), and one more call where a read
// comes back short; the scan ends at the first frame that its read lacks.
// An index too large for one read is planned in pieces by the scanner; the
// boards counted here have none.
void count_frame_windows(const frame_walk& w, scan_cost& k)
{
    squish::frame_span window;
    std::uint64_t held = 0, last_planned = 0;
    bool planned = false;
    for (std::uint64_t p = 0; p < w.positions; p++) {
        if (!w.is_new(p))
            continue;
        k.new_messages++;
        const std::uint64_t at = w.frame(p);
        if (planned && at >= window.start && at + w.headers <= window.start + held)
            continue;
        if (planned && p <= last_planned)
            return;
        window = {at, at + w.headers};
        last_planned = p;
        for (std::uint64_t q = p + 1; q < w.positions; q++) {
            if (!w.is_new(q))
                continue;
            if (!squish::widen_window(window, w.frame(q), w.headers))
                break;
            last_planned = q;
        }
        planned = true;
        held = std::min(window.end, w.data_size) - std::min(window.start, w.data_size);
        k.pread += held < window.end - window.start ? 2 : 1;
        k.bytes_read += held;
        note_read(k.plan, w.data_path, window.start, held);
        if (at + w.headers > window.start + held)
            return;
    }
}

void count_squish_area(listing_cache& c, const std::string& dir, const std::string& base,
                       scan_cost& k)
{
    std::string sqd, sql, sqi;
    std::uint64_t size = 0;
    if (!find_name(c, dir, base + ".sqd", sqd) || !regular_file(sqd, size)) {
        k.missing_areas++;
        return;
    }
    k.squish_areas++;
    std::uint32_t last_read = 0;
    k.openat++;
    if (find_name(c, dir, base + ".sql", sql) && regular_file(sql, size)) {
        std::string b = file_head(sql, 4);
        k.read++;
        k.close++;
        k.bytes_read += b.size();
        note_read(k.plan, sql, 0, b.size());
        if (b.size() < 4)
            return;
        last_read = u32_at(b, 0);
    }
    k.openat++;
    std::uint64_t index_size = 0;
    if (!find_name(c, dir, base + ".sqi", sqi) || !regular_file(sqi, index_size))
        return;
    std::string index = board::read_file(sqi);
    k.read++;
    k.close++;
    k.bytes_read += index_size;
    note_read(k.plan, sqi, 0, index_size);
    k.messages += static_cast<long>(index_size / squish::index_entry_size);
    if (index_size == 0)
        return;
    // The data file: its length word, then the whole header from the start.
    std::string head = file_head(sqd, squish::base_header_size);
    k.openat++;
    k.read += 2;
    k.lseek++;
    k.close++;
    if (head.size() < squish::base_header_size)
        return;
    auto header_len = static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[0]) |
                                                 static_cast<std::uint8_t>(head[1]) << 8);
    k.bytes_read += 2 + header_len;
    note_read(k.plan, sqd, 0, header_len);
    const std::uint32_t msg_count = u32_at(head, 4);
    const std::uint32_t high_water = u32_at(head, 16);
    const std::uint32_t next_uid = u32_at(head, 20);
    const std::uint32_t frame_header = static_cast<std::uint8_t>(head[130]) |
                                       static_cast<std::uint32_t>(static_cast<std::uint8_t>(head[131])) << 8;
    if (last_read == 0)
        last_read = high_water;
    if (!(next_uid - 1u > last_read))
        return;
    const auto count = static_cast<std::int32_t>(msg_count);
    const std::uint64_t positions =
        count <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(count), index_size / squish::index_entry_size);
    std::uint64_t data_size = 0;
    regular_file(sqd, data_size);
    count_frame_windows({index, positions, header_len, last_read, frame_header + squish::msg_header_size, data_size, sqd},
                        k);
}

// --- JAM bases -----------------------------------------------------------

// The JAM scan reads its lastread file in pieces of 1,024 records, its index
// in pieces of 8,192 entries, and a header with at most 4,096 bytes of its
// subfields through a window of at most 64 KiB.
constexpr std::uint64_t jam_lastread_piece = 1024 * 16;
constexpr std::uint64_t jam_index_piece_entries = 8192;
constexpr std::uint64_t jam_header_size = 76;
constexpr std::uint64_t jam_subfield_look = 4096;
constexpr std::uint64_t jam_window_size = 65536;

// The first record with the user's CRC stops the reads; so does a piece
// that comes back short, after the read that finds the end. The number
// read, 0 without a record.
std::uint32_t count_jam_lastread(const std::string& path, std::uint32_t user_crc, scan_cost& k)
{
    k.openat++;
    std::uint64_t size = 0;
    if (!regular_file(path, size))
        return 0;
    k.close++;
    const std::string jlr = read_file(path);
    for (std::uint64_t piece = 0;; piece += jam_lastread_piece) {
        const std::uint64_t got = std::min<std::uint64_t>(jam_lastread_piece, size - std::min(size, piece));
        k.read += got > 0 && got < jam_lastread_piece ? 2 : 1;
        k.bytes_read += got;
        note_read(k.plan, path, piece, got);
        for (std::uint64_t at = piece; at + 16 <= piece + got; at += 16)
            if (u32_at(jlr, at) == user_crc)
                return u32_at(jlr, at + 8);
        if (got < jam_lastread_piece)
            return 0;
    }
}

// A JAM base's header file and the headers that the scan asks for in one
// piece of the index, in index order.
struct jam_walk {
    std::string_view jhr;
    std::string path;
    std::vector<std::uint64_t> wanted; // header offsets
};

// Where a window that starts at wanted[i] ends: over the headers after it
// that lie wholly within 64 KiB of its start, up to the first that does
// not, each with the look at its subfields; never past the file.
std::uint64_t jam_window_end(const jam_walk& w, std::size_t i)
{
    const std::uint64_t start = w.wanted[i], limit = start + jam_window_size;
    std::uint64_t end = start + jam_header_size + jam_subfield_look;
    for (std::size_t j = i + 1; j < w.wanted.size(); j++) {
        if (w.wanted[j] < start || w.wanted[j] + jam_header_size > limit)
            break;
        end = std::max(end, w.wanted[j] + jam_header_size + jam_subfield_look);
    }
    return std::min({end, limit, std::uint64_t{w.jhr.size()}});
}

// The positioned reads of one piece's headers: a new window for a header
// that the last one does not hold, and one more read where its subfields
// run past the window. False where the scan stops at a damaged header.
bool count_jam_headers(const jam_walk& w, scan_cost& k)
{
    std::uint64_t start = 0, end = 0;
    const std::uint64_t size = w.jhr.size();
    for (std::size_t i = 0; i < w.wanted.size(); i++) {
        const std::uint64_t at = w.wanted[i];
        if (at + jam_header_size > size)
            return false;
        if (!(at >= start && at + jam_header_size <= end)) {
            start = at;
            end = jam_window_end(w, i);
            k.pread++;
            k.bytes_read += end - start;
            note_read(k.plan, w.path, start, end - start);
        }
        if (w.jhr.compare(at, 4, std::string_view("JAM\0", 4)) != 0)
            return false;
        const std::uint64_t subfields = u32_at(w.jhr, at + 8);
        if (at + jam_header_size + subfields > size)
            return false;
        const std::uint64_t want_end = at + jam_header_size + std::min(subfields, jam_subfield_look);
        if (want_end > end) {
            start = at;
            end = want_end;
            k.pread++;
            k.bytes_read += end - start;
            note_read(k.plan, w.path, start, end - start);
        }
    }
    return true;
}

// The index in pieces; of each piece the entries above lastread that are
// not deleted have their headers read.
void count_jam_index(std::string_view jdx, const std::string& jdx_path, const jam_walk& base, std::uint32_t base_msg_num,
                     std::uint32_t last_read, scan_cost& k)
{
    const std::uint64_t entries = jdx.size() / 8;
    k.messages += static_cast<long>(entries);
    jam_walk w = base;
    for (std::uint64_t first = 0; first < entries; first += jam_index_piece_entries) {
        const std::uint64_t count = std::min(jam_index_piece_entries, entries - first);
        k.pread++;
        k.bytes_read += count * 8;
        note_read(k.plan, jdx_path, first * 8, count * 8);
        w.wanted.clear();
        for (std::uint64_t e = first; e < first + count; e++) {
            const std::uint32_t offset = u32_at(jdx, e * 8 + 4);
            if (offset != 0xFFFFFFFF && static_cast<std::uint32_t>(base_msg_num + e) > last_read)
                w.wanted.push_back(offset);
        }
        k.new_messages += static_cast<long>(w.wanted.size());
        if (!count_jam_headers(w, k))
            return;
    }
}

void count_jam_area(listing_cache& c, const std::string& dir, const std::string& base, std::uint32_t user_crc,
                    scan_cost& k)
{
    std::string jhr_path, path;
    std::uint64_t size = 0;
    if (!find_name(c, dir, base + ".jhr", jhr_path) || !regular_file(jhr_path, size)) {
        k.missing_areas++;
        return;
    }
    k.jam_areas++;
    const bool has_lastread = find_name(c, dir, base + ".jlr", path);
    const std::uint32_t last_read = count_jam_lastread(has_lastread ? path : dir + "/" + base + ".jlr", user_crc, k);
    // The header block, one positioned read.
    k.openat++;
    k.close++;
    k.pread++;
    const std::string jhr = read_file(jhr_path);
    k.bytes_read += std::min<std::uint64_t>(jhr.size(), 1024);
    note_read(k.plan, jhr_path, 0, std::min<std::uint64_t>(jhr.size(), 1024));
    if (jhr.size() < 1024 || jhr.compare(0, 4, std::string_view("JAM\0", 4)) != 0)
        return;
    std::uint64_t index_size = 0;
    if (!find_name(c, dir, base + ".jdx", path) || !regular_file(path, index_size))
        return;
    k.openat++;
    k.close++;
    count_jam_index(read_file(path), path, {jhr, jhr_path, {}}, u32_at(jhr, 20), last_read, k);
}

// --- The area list ---------------------------------------------------------

std::vector<std::string> split_names(std::string_view path)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == '\\' || path[i] == '/'))
            i++;
        std::size_t start = i;
        while (i < path.size() && path[i] != '\\' && path[i] != '/')
            i++;
        if (i > start)
            names.emplace_back(path.substr(start, i - start));
    }
    return names;
}

// An area line as the model reads it (without its newline): a DOS path
// after the markers, or with no backslash in the line a native one.
struct listed_area {
    bool squish = false;
    bool jam = false;
    bool native = false;
    bool tagged = false; // a blank after the path
    std::string_view path;
};

bool split_model_line(std::string_view line, listed_area& a)
{
    line = line.substr(0, line.find('\0'));
    a.native = line.find('\\') == std::string_view::npos;
    std::size_t start = 0;
    if (a.native) {
        while (start < line.size() && std::string_view(" \t$!").find(line[start]) != std::string_view::npos)
            start++;
        if (start == line.size() || line[start] != '/')
            return false;
    } else {
        std::size_t mark = line.find_first_of("\\;");
        if (line[mark] == ';')
            return false;
        while (static_cast<unsigned char>(line[start]) < 'A' || static_cast<unsigned char>(line[start]) > 'z')
            start++;
    }
    const std::string_view markers = line.substr(0, start);
    a.squish = markers.find('$') != std::string_view::npos;
    a.jam = !a.squish && markers.find('!') != std::string_view::npos;
    a.path = line.substr(start);
    const std::size_t blank = a.path.find_first_of(" \t");
    a.tagged = blank != std::string_view::npos;
    a.path = a.path.substr(0, blank);
    return true;
}

// One area line: its parent directory found, then the area counted.
void count_listed_area(listing_cache& cache, const std::string& board_dir, std::uint32_t user_crc,
                       listed_area a, scan_cost& k, std::set<std::string>& dirs)
{
    k.areas++;
    // A DOS line without a tag has the newline in its path: never found.
    if (!a.native && !a.tagged) {
        k.missing_areas++;
        return;
    }
    if (!a.native && a.path.size() >= 2 && a.path[1] == ':')
        a.path.remove_prefix(2);
    std::vector<std::string> names = split_names(a.path);
    std::string parent, area;
    if (names.empty()) {
        k.missing_areas++;
        return;
    }
    const std::string last = names.back();
    names.pop_back();
    if (!find_path(cache, a.native ? std::string() : board_dir, names, parent, dirs)) {
        k.missing_areas++;
        return;
    }
    struct stat st;
    if (a.squish)
        count_squish_area(cache, parent, last, k);
    else if (a.jam)
        count_jam_area(cache, parent, last, user_crc, k);
    else if (!find_name(cache, parent, last, area) || ::stat(area.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        k.missing_areas++;
    else
        count_ftsc_area(area, k);
}

// AREAS.BBS as text: carriage returns dropped, ended by a Ctrl-Z.
std::string area_list_text(const std::string& text)
{
    std::string clean;
    for (char ch : text) {
        if (ch == 0x1A)
            break;
        if (ch != '\r')
            clean += ch;
    }
    return clean;
}

} // namespace

scan_cost minimum_scan_cost(const std::string& board_dir, const std::string& user, std::vector<planned_read>* plan)
{
    scan_cost k;
    k.plan = plan;
    listing_cache cache;
    cache.plan = plan;
    std::string list_path;
    std::uint64_t size = 0;
    if (!find_name(cache, board_dir, "AREAS.BBS", list_path) || !regular_file(list_path, size))
        return k;
    // AREAS.BBS in reads of 16 KiB, and one that finds the end.
    std::string text = read_file(list_path);
    k.openat++;
    k.read += static_cast<long>((text.size() + 16383) / 16384) + 1;
    k.close++;
    k.bytes_read += text.size();
    note_read(plan, list_path, 0, text.size());

    const std::string clean = area_list_text(text);
    const std::uint32_t user_crc = jam::jam_crc(user);
    std::set<std::string> dirs;
    std::size_t at = clean.find('\n');
    while (at != std::string::npos && at + 1 < clean.size()) {
        std::size_t end = clean.find('\n', at + 1);
        if (end == std::string::npos)
            break; // a last line without its newline is not scanned
        listed_area a;
        if (split_model_line(std::string_view(clean).substr(at + 1, end - at - 1), a))
            count_listed_area(cache, board_dir, user_crc, a, k, dirs);
        at = end;
    }
    k.distinct_dirs = static_cast<long>(dirs.size());
    return k;
}

} // namespace board
