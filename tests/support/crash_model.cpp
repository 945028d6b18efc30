// The recorded changes of a run and the crash states of a power loss.
#include "crash_model.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "board.h"

namespace crash {

namespace {

// The unit in which a write can reach the disk; add_pieces cuts writes at its multiples.
constexpr std::uint64_t sector = 512;

std::string parent_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Empty fields are kept and the result has at least one element, so read_record can look at f[0]
// even for an empty line, and a write of no bytes still has its four fields.
std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = line.find(sep, at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return fields;
        at = end + 1;
    }
}

std::string unhex(const std::string& hex)
{
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); i++)
        out[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The slash is part of the comparison, so that /a/bc is not taken to lie in /a/b. A path outside
// top is returned unchanged.
std::string relative(const std::string& path, const std::string& top)
{
    return path.compare(0, top.size() + 1, top + "/") == 0 ? path.substr(top.size() + 1) : path;
}

// The words of the record. parse_change looks them up with at(), so an unknown word throws
// std::out_of_range.
const std::map<std::string, op> op_names = {
    {"create", op::create}, {"open", op::open},       {"write", op::write},   {"truncate", op::truncate},
    {"sync", op::sync},     {"syncdir", op::sync_dir}, {"link", op::link},    {"rename", op::rename},
    {"remove", op::remove}};

change parse_change(const std::vector<std::string>& f, const std::string& top)
{
    change c;
    c.what = op_names.at(f[0]);
    // The count includes the operation's own word and is checked before the fields after it are
    // read.
    auto need = [&](std::size_t n) {
        if (f.size() != n)
            throw std::runtime_error("a record line of " + f[0] + " with " + std::to_string(f.size()) + " fields");
    };
    // Operations on an open file carry a key and no path; build_model fills the path in later. For
    // a truncate, offset is the new size.
    switch (c.what) {
    case op::create:
    case op::open: need(3); c.key = f[1]; c.path = relative(f[2], top); break;
    case op::write: need(4); c.key = f[1]; c.offset = std::stoull(f[2]); c.bytes = unhex(f[3]); break;
    case op::truncate: need(3); c.key = f[1]; c.offset = std::stoull(f[2]); break;
    case op::sync: need(2); c.key = f[1]; break;
    case op::sync_dir:
    case op::remove: need(2); c.path = relative(f[1], top); break;
    case op::link:
    case op::rename: need(3); c.path = relative(f[1], top); c.to = relative(f[2], top); break;
    }
    return c;
}

// Separates changes of directory entries, which a sync_dir puts on disk, from changes of contents,
// which a sync of the file does.
bool changes_names(op o)
{
    return o == op::create || o == op::link || o == op::rename || o == op::remove;
}

// The directories whose fsync puts a change of names on disk.
std::set<std::string> dirs_of(const change& c)
{
    // A link only adds an entry where the new name lies. A rename also takes one away at the old
    // place; if both are in one directory, the set holds it once.
    std::set<std::string> d{parent_of(c.what == op::link ? c.to : c.path)};
    if (c.what == op::rename)
        d.insert(parent_of(c.to));
    return d;
}

// The names as the run itself saw them, change by change: which file each
// change touches.
struct names_as_run {
    std::map<std::string, int> names;
    // Maps to the file's number and not to its path, so a key still finds its file after a rename
    // or removal. Using a key again points it at the newer file.
    std::map<std::string, int> by_key;
};

// Searches by number; a file with several links gets the first of its paths in sorted order.
std::string name_of(const names_as_run& n, int inode)
{
    for (const auto& [path, i] : n.names)
        if (i == inode)
            return path;
    return "(a file without a name)";
}

// Returns the number of the file that a change touches, or -1 for a sync_dir and for a file it
// can't find, which it also notes in m.problems. It updates the names as it goes, so changes must
// be passed in the order of the record.
int place(model& m, names_as_run& n, const change& c)
{
    auto named = [&](const std::string& path) {
        auto it = n.names.find(path);
        if (it == n.names.end()) {
            m.problems.push_back("the record names " + path + ", which the model does not hold");
            return -1;
        }
        return it->second;
    };
    switch (c.what) {
    case op::create: {
        // A create gets a fresh number even if the path is taken. The older file keeps its own
        // number and contents, so a crash state that loses the create can still show it.
        int inode = static_cast<int>(m.inodes++);
        n.names[c.path] = n.by_key[c.key] = inode;
        return inode;
    }
    // A failed lookup stores -1 under the key, so later writes through it also yield -1 and add no
    // further problem.
    case op::open: return n.by_key[c.key] = named(c.path);
    case op::write:
    case op::truncate:
    case op::sync: {
        auto it = n.by_key.find(c.key);
        if (it != n.by_key.end())
            return it->second;
        m.problems.push_back("a change of a file that the record never opened");
        return -1;
    }
    case op::link: return n.names[c.to] = named(c.path);
    case op::rename: {
        // Look up first, then erase, then assign: the number would be gone after the erase, and a
        // rename of a path to itself must end with the name present.
        int inode = named(c.path);
        n.names.erase(c.path);
        return n.names[c.to] = inode;
    }
    case op::remove: {
        int inode = named(c.path);
        n.names.erase(c.path);
        return inode;
    }
    case op::sync_dir: return -1;
    }
    return -1;
}

// An fsync puts the earlier pieces it covers on disk: a file's its writes
// and truncations, a directory's the changes of names in it (a rename
// between two directories needs both).
void mark_synced(model& m, std::size_t at, int inode, std::map<std::size_t, std::set<std::string>>& pending_dirs)
{
    const change& c = m.changes[at];
    for (std::size_t i = 0; i < m.pieces.size(); i++) {
        piece& p = m.pieces[i];
        // The first sync that covers a piece counts; later ones must not move it.
        if (p.synced_by != SIZE_MAX)
            continue;
        op o = m.changes[p.change].what;
        // Matched by file and not by key, so a sync through one key also covers writes made
        // through another.
        if (c.what == op::sync && !changes_names(o) && p.inode == inode)
            p.synced_by = at;
        if (c.what == op::sync_dir && changes_names(o)) {
            // The set belongs to the piece with index i. After a rename from a/x to b/y it holds a
            // and b; a sync of a leaves b, and only the sync of b marks the piece.
            std::set<std::string>& left = pending_dirs[i];
            left.erase(c.path);
            if (left.empty())
                p.synced_by = at;
        }
    }
}

void add_pieces(model& m, std::size_t at, int inode, std::map<std::size_t, std::set<std::string>>& pending_dirs)
{
    const change& c = m.changes[at];
    if (c.what == op::write) {
        // A write of 600 bytes at 500 becomes [500, 512), [512, 1024) and [1024, 1100). An empty
        // write makes no piece.
        for (std::uint64_t from = c.offset, end = c.offset + c.bytes.size(); from < end;) {
            std::uint64_t to = std::min(end, (from / sector + 1) * sector);
            m.pieces.push_back({at, from, to, inode});
            from = to;
        }
    } else if (c.what == op::truncate || changes_names(c.what)) {
        // Must run before the push_back, since the current size is the index the new piece is
        // about to get.
        if (changes_names(c.what))
            pending_dirs[m.pieces.size()] = dirs_of(c);
        m.pieces.push_back({at, 0, 0, inode});
    }
}

} // namespace

tree read_tree(const std::string& top)
{
    tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
        std::string rel = std::filesystem::relative(e.path(), top).string();
        if (e.is_directory())
            t.dirs.insert(rel);
        else if (e.is_regular_file())
            t.files[rel] = board::read_file(e.path().string());
    }
    return t;
}

// Directories come first so that the files have a place to go. Files already under top that t does
// not list are left alone.
void write_tree(const std::string& top, const tree& t)
{
    for (const std::string& d : t.dirs)
        board::make_dirs(top + "/" + d);
    for (const auto& [path, bytes] : t.files)
        board::write_file(top + "/" + path, bytes);
}

std::string fingerprint(const tree& t)
{
    std::string out;
    for (const std::string& d : t.dirs)
        out += "d " + d + "\n";
    // The size in front of the contents marks where they end, so contents that look like another
    // entry can't be mistaken for one.
    for (const auto& [path, bytes] : t.files)
        out += "f " + path + " " + std::to_string(bytes.size()) + "\n" + bytes;
    return out;
}

run_record read_record(const std::string& file, const std::string& top_path)
{
    // Resolves symbolic links and throws if the directory does not exist. The paths in the record
    // are compared with this resolved form.
    const std::string top = std::filesystem::canonical(top_path).string();
    run_record r;
    // A missing record file reads as an empty one, a run without calls or changes.
    std::istringstream in(board::file_exists(file) ? board::read_file(file) : "");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = split(line, '\t');
        if (f[0] == "call") {
            r.calls.push_back(f.size() > 1 ? f[1] : "");
            continue;
        }
        change c = parse_change(f, top);
        // The number of call lines read so far: 0 for a change before the first call, otherwise
        // one more than the index of its call in r.calls.
        c.call = static_cast<long>(r.calls.size());
        r.changes.push_back(std::move(c));
    }
    return r;
}

model build_model(const tree& initial, const run_record& r)
{
    model m;
    m.initial = initial;
    m.changes = r.changes;
    names_as_run n;
    // Files of the initial tree take the first numbers and get no pieces, so they count as on disk
    // from the start.
    for (const auto& [path, bytes] : initial.files)
        n.names[path] = m.initial_names[path] = static_cast<int>(m.inodes++);
    std::map<std::size_t, std::set<std::string>> pending_dirs;
    for (std::size_t at = 0; at < m.changes.size(); at++) {
        // place has to see the change before the path is filled in and before pieces are added, as
        // both use the number it returns.
        int inode = place(m, n, m.changes[at]);
        change& c = m.changes[at];
        if (c.path.empty())
            c.path = name_of(n, inode);
        op o = c.what;
        // A sync adds no piece of its own; it only marks earlier ones, so pieces holds just what a
        // crash can lose.
        if (o == op::sync || o == op::sync_dir)
            mark_synced(m, at, inode, pending_dirs);
        else
            add_pieces(m, at, inode, pending_dirs);
    }
    return m;
}

// For each prefix of the pieces, lists the state with nothing lost, then each loss of one unsynced
// piece and of two. Three unsynced pieces give 1 + 3 + 3 = 7 states. The list stops growing at
// limit + 1 entries, so a size above limit tells the caller that the limit was exceeded.
std::vector<crash_state> crash_states(const model& m, std::size_t limit)
{
    std::vector<crash_state> out;
    for (std::size_t k = 0; k <= m.pieces.size() && out.size() <= limit; k++) {
        // The crash comes right after piece k-1: a sync after it never ran.
        std::vector<std::size_t> unsynced;
        // With k = 0 the body does not run, so pieces[k - 1] is not read. If the last piece comes
        // from change 4, a piece synced by change 5 can still be lost, while one synced by change
        // 3 can't.
        for (std::size_t j = 0; j < k; j++)
            if (m.pieces[j].synced_by == SIZE_MAX || m.pieces[j].synced_by > m.pieces[k - 1].change)
                unsynced.push_back(j);
        out.push_back({k, {}});
        for (std::size_t a = 0; a < unsynced.size() && out.size() <= limit; a++) {
            out.push_back({k, {unsynced[a]}});
            for (std::size_t b = a + 1; b < unsynced.size() && out.size() <= limit; b++)
                out.push_back({k, {unsynced[a], unsynced[b]}});
        }
    }
    return out;
}

tree tree_after(const model& m, const crash_state& s)
{
    std::map<std::string, int> names = m.initial_names;
    // Contents are held by number and not by name, so a rename can survive while a write to the
    // same file is lost. Created files start empty.
    std::vector<std::string> contents(m.inodes);
    for (const auto& [path, inode] : m.initial_names)
        contents[static_cast<std::size_t>(inode)] = m.initial.files.at(path);
    // Removes the name only if it still stands for this file. If t was renamed over x, that rename
    // is lost and x is then removed, x still holds the older file and stays.
    auto drop = [&](const std::string& path, int inode) {
        auto it = names.find(path);
        if (it != names.end() && it->second == inode)
            names.erase(it);
    };
    for (std::size_t i = 0; i < s.prefix; i++) {
        const piece& p = m.pieces[i];
        // A piece without a file has no entry in contents and must be skipped before the index
        // below.
        if (p.inode < 0 || std::find(s.lost.begin(), s.lost.end(), i) != s.lost.end())
            continue;
        const change& c = m.changes[p.change];
        std::string& bytes = contents[static_cast<std::size_t>(p.inode)];
        switch (c.what) {
        case op::write:
            // When an earlier piece was lost, the file may end before this one starts; the gap
            // reads as zeros.
            if (bytes.size() < p.to)
                bytes.resize(p.to, '\0');
            // p.from counts from the start of the file and c.bytes from the start of the write:
            // for a write at 500, the piece at 512 begins at byte 12.
            bytes.replace(p.from, p.to - p.from, c.bytes, p.from - c.offset, p.to - p.from);
            break;
        case op::truncate: bytes.resize(c.offset, '\0'); break;
        case op::create: names[c.path] = p.inode; break;
        case op::link: names[c.to] = p.inode; break;
        case op::rename: drop(c.path, p.inode); names[c.to] = p.inode; break;
        case op::remove: drop(c.path, p.inode); break;
        case op::open:
        case op::sync:
        case op::sync_dir: break;
        }
    }
    tree t;
    // The record has no operation that makes or removes directories, so the initial ones hold for
    // every state.
    t.dirs = m.initial.dirs;
    // Two links to one file get the same contents, and a file left without a name does not appear.
    for (const auto& [path, inode] : names)
        t.files[path] = contents[static_cast<std::size_t>(inode)];
    return t;
}

std::string describe(const change& c)
{
    switch (c.what) {
    case op::create: return "create " + c.path;
    case op::open: return "open " + c.path;
    case op::write: return "write " + std::to_string(c.bytes.size()) + " bytes at " + std::to_string(c.offset) + " of " + c.path;
    case op::truncate: return "truncate " + c.path + " to " + std::to_string(c.offset);
    case op::sync: return "sync " + c.path;
    case op::sync_dir: return "sync the directory " + c.path;
    case op::link: return "link " + c.path + " to " + c.to;
    case op::rename: return "rename " + c.path + " to " + c.to;
    case op::remove: return "remove " + c.path;
    }
    return "?";
}

std::string describe(const model& m, const piece& p)
{
    const change& c = m.changes[p.change];
    if (c.what != op::write)
        return describe(c);
    // The piece's own range, end excluded, instead of the whole write that describe(c) would give.
    return "write " + c.path + " [" + std::to_string(p.from) + ", " + std::to_string(p.to) + ")";
}

std::string describe(const model& m, const crash_state& s)
{
    std::string out = "the first " + std::to_string(s.prefix) + " of " + std::to_string(m.pieces.size()) + " pieces";
    // An empty prefix has no last piece to name.
    if (s.prefix > 0)
        out += " (the last: " + describe(m, m.pieces[s.prefix - 1]) + ")";
    for (std::size_t i = 0; i < s.lost.size(); i++)
        out += (i == 0 ? ", without " : " and ") + describe(m, m.pieces[s.lost[i]]);
    return out;
}

} // namespace crash
