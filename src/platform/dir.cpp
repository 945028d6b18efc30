// Resolving names on disk without regard to case. Each directory whose names
// had to be compared folded is listed once and kept for the run, so that a
// board of thousands of areas in one parent directory lists it once; an
// exact name is always asked of the system afresh.
#include "platform/dir.h"

#include <cerrno>
#include <list>
#include <unordered_map>

#include "platform/ascii_case.h"
#include "platform/dos_path.h"
#include "platform/sys.h"

namespace platform {

std::string join_path(const std::string& dir, std::string_view name)
{
    std::string p = dir;
    if (p.empty() || p.back() != '/')
        p += '/';
    p += name;
    return p;
}

std::string parent_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

// What the listings kept for the run may take in all, about: the least
// recently used goes first. A name costs its two copies and their nodes.
constexpr std::size_t max_cached_bytes = 4 << 20;
constexpr std::size_t bytes_per_name = 96;

const drive_map& drives(disk& s)
{
    if (!s.drives_read) {
        s.drives = read_drive_map();
        s.drives_read = true;
    }
    return s.drives;
}

void forget_dir(disk& s, const std::string& dir)
{
    auto it = s.dirs.find(dir);
    if (it == s.dirs.end())
        return;
    s.cached_bytes -= it->second.bytes;
    s.lru.erase(it->second.lru_place);
    s.dirs.erase(it);
}

// The entry of dir that equals name without regard to case: found::yes with
// its name, found::no, or found::error when dir exists but cannot be listed.
found find_folded(disk& s, const std::string& dir, std::string_view name, std::string& out, int& err)
{
    auto it = s.dirs.find(dir);
    if (it == s.dirs.end()) {
        void* d = sys::open_dir(dir.c_str());
        if (d == nullptr) {
            err = errno;
            return (err == ENOENT || err == ENOTDIR) ? found::no : found::error;
        }
        folded_names names;
        std::string entry;
        sys::entry_type type;
        int r;
        while ((r = sys::read_dir(d, entry, type)) == 1)
            if (entry != "." && entry != ".." && names.first_by_folded.emplace(folded(entry), entry).second)
                names.bytes += 2 * entry.size() + bytes_per_name;
        err = errno;
        sys::close_dir(d);
        if (r < 0)
            return found::error;
        while (!s.lru.empty() && s.cached_bytes + names.bytes > max_cached_bytes)
            forget_dir(s, s.lru.back());
        s.cached_bytes += names.bytes;
        s.lru.push_front(dir);
        names.lru_place = s.lru.begin();
        it = s.dirs.emplace(dir, std::move(names)).first;
    } else {
        s.lru.splice(s.lru.begin(), s.lru, it->second.lru_place);
    }
    auto hit = it->second.first_by_folded.find(folded(name));
    if (hit == it->second.first_by_folded.end()) {
        err = ENOENT;
        return found::no;
    }
    out = hit->second;
    return found::yes;
}

entry_kind kind_of(sys::entry_type type)
{
    switch (type) {
    case sys::entry_type::regular: return entry_kind::regular;
    case sys::entry_type::directory: return entry_kind::directory;
    case sys::entry_type::link_or_unknown: return entry_kind::link_or_unknown;
    case sys::entry_type::other: break;
    }
    return entry_kind::other;
}

bool is_hidden(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

std::string_view last_name(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

} // namespace

namespace {

// One name below cur: cur goes down to it, as written or (failing that)
// in the case the directory has it; false, with r telling why, when it is
// not there or the lookup failed.
bool step_down(disk& d, std::string& cur, const std::string& name, bool last, resolved_path& r)
{
    if (name == "." || name == "..") {
        cur = join_path(cur, name);
        return true;
    }
    std::string candidate = join_path(cur, name);
    if (sys::link_exists(candidate.c_str())) {
        cur = std::move(candidate);
        return true;
    }
    int err = errno;
    if (err != ENOENT && err != ENOTDIR) {
        r.status = found::error;
        r.err = err;
        return false;
    }
    std::string on_disk;
    found f = err == ENOENT ? find_folded(d, cur, name, on_disk, err) : found::no;
    if (f == found::yes) {
        cur = join_path(cur, on_disk);
        return true;
    }
    r.status = f;
    r.err = err;
    if (f == found::no && last && err == ENOENT) {
        r.path = std::move(candidate);
        r.last_missing = true;
    }
    return false;
}

} // namespace

namespace {

// The directory of a path of two names or more, as written: the same as the
// last one's, whose place is known then.
std::string directory_as_written(const mapped_path& m)
{
    std::string written = m.root;
    for (std::size_t i = 0; i + 1 < m.names.size(); i++)
        written = join_path(written, m.names[i]);
    return written;
}

} // namespace

resolved_path resolve_dos_path(disk& d, std::string_view dos_path)
{
    resolved_path r;
    if (dos_path.empty()) {
        r.err = ENOENT;
        return r;
    }
    mapped_path m = map_dos_path(dos_path, drives(d), d.cwd);
    std::string cur = m.root;
    std::size_t i = 0;
    const std::string dir = m.names.size() > 1 ? directory_as_written(m) : std::string();
    if (!dir.empty() && dir == d.last_dir_written) {
        cur = d.last_dir_found;
        i = m.names.size() - 1;
    }
    for (; i < m.names.size(); i++) {
        if (!step_down(d, cur, m.names[i], i + 1 == m.names.size(), r)) {
            // A lookup that failed: the path as far as it was found, and the
            // rest as written.
            if (r.status == found::error)
                for (r.path = cur; i < m.names.size(); i++)
                    r.path = join_path(r.path, m.names[i]);
            return r;
        }
        if (i + 2 == m.names.size()) {
            d.last_dir_written = dir;
            d.last_dir_found = cur;
        }
    }
    r.status = found::yes;
    r.path = std::move(cur);
    return r;
}

bool is_hidden_path(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return is_hidden(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

resolved_path resolve_in_dir(disk& d, const std::string& posix_dir, std::string_view name)
{
    resolved_path r;
    std::string cur = posix_dir;
    if (!step_down(d, cur, std::string(name), true, r))
        return r;
    r.status = found::yes;
    r.path = std::move(cur);
    return r;
}

file_lookup find_file(disk& d, std::string_view dos_path)
{
    file_lookup l;
    resolved_path r = resolve_dos_path(d, dos_path);
    l.status = r.status;
    l.err = r.err;
    if (r.status == found::error)
        l.path = std::move(r.path);
    if (r.status != found::yes)
        return l;
    l.status = found::no;
    if (is_hidden(last_name(r.path)))
        return l;
    sys::file_status st;
    if (!sys::status_of_path(r.path.c_str(), st)) {
        // A dangling link is no file; a loop of links is a failure.
        l.err = errno;
        if (l.err != ENOENT && l.err != ENOTDIR) {
            l.status = found::error;
            l.path = std::move(r.path);
        }
        return l;
    }
    if (!st.regular)
        return l;
    l.status = found::yes;
    l.path = std::move(r.path);
    l.size = st.size;
    return l;
}

created_file create_file(disk& d, std::string_view dos_path, create_mode mode)
{
    created_file c;
    resolved_path r = resolve_dos_path(d, dos_path);
    // DOS has no name that begins with the dot of its extension: such a name
    // is never made, and one that exists is never opened as the file.
    if ((r.status == found::yes || r.last_missing) && is_hidden(last_name(r.path))) {
        c.file = file_handle::failed(EINVAL);
        return c;
    }
    if (r.status == found::yes) {
        if (mode == create_mode::exclusive) {
            c.file = file_handle::failed(EEXIST);
            return c;
        }
        c.path = std::move(r.path);
        c.file = open_native(c.path, access::read_write);
        return c;
    }
    if (!r.last_missing) {
        c.file = file_handle::failed(r.err != 0 ? r.err : ENOENT);
        return c;
    }
    return create_native(d, r.path, mode);
}

created_file create_native(disk& d, const std::string& posix_path, create_mode mode)
{
    created_file c;
    c.path = posix_path;
    // Another program may make the name, and take it away again, between
    // the two calls: a few rounds, then its failure stands.
    for (int round = 0;; round++) {
        int fd = sys::create_exclusive(c.path.c_str());
        if (fd >= 0) {
            c.file = file_handle(fd);
            c.is_new = true;
            forget_dir(d, parent_of(c.path));
            return c;
        }
        int err = errno;
        if (err != EEXIST || mode != create_mode::keep_existing) {
            c.file = file_handle::failed(err);
            return c;
        }
        // Made since the lookup: that is the file, unless it went again.
        c.file = open_native(c.path, access::read_write);
        if (c.file || c.file.err != ENOENT || round == 7)
            return c;
    }
}

bool remove_file(disk& d, const std::string& posix_path)
{
    forget_dir(d, parent_of(posix_path));
    return sys::remove(posix_path.c_str());
}

bool link_file(disk& d, const std::string& from, const std::string& to)
{
    forget_dir(d, parent_of(to));
    return sys::link(from.c_str(), to.c_str());
}

bool rename_file(disk& d, const std::string& from, const std::string& to)
{
    forget_dir(d, parent_of(from));
    forget_dir(d, parent_of(to));
    return sys::rename(from.c_str(), to.c_str());
}

bool sync_parent_dir(const std::string& posix_path)
{
    return sys::sync_dir(parent_of(posix_path).c_str());
}

dir_listing::~dir_listing()
{
    if (dir != nullptr)
        sys::close_dir(dir);
}

bool open_listing(dir_listing& l)
{
    l.dir = sys::open_dir(".");
    if (l.dir == nullptr) {
        l.err = errno;
        return false;
    }
    return true;
}

int next_entry(dir_listing& l, listed_entry& e)
{
    if (l.dir == nullptr)
        return -1;
    sys::entry_type type;
    for (;;) {
        int r = sys::read_dir(l.dir, e.name, type);
        if (r <= 0) {
            if (r < 0)
                l.err = errno;
            return r;
        }
        if (e.name == "." || e.name == "..")
            continue;
        e.kind = kind_of(type);
        return 1;
    }
}

bool entry_matches(const listed_entry& e, std::string_view pattern)
{
    return e.kind != entry_kind::directory && !is_hidden(e.name) &&
           wildcard_match(pattern, e.name);
}

int next_matching(dir_listing& l, std::string_view pattern, listed_entry& e)
{
    int r;
    while ((r = next_entry(l, e)) == 1 && !entry_matches(e, pattern)) {
    }
    return r;
}

bool is_ordinary(dir_listing& l, const listed_entry& e)
{
    if (e.kind == entry_kind::regular)
        return true;
    if (e.kind != entry_kind::link_or_unknown)
        return false;
    sys::file_status st;
    return sys::status_in_dir(l.dir, e.name.c_str(), st) && st.regular;
}

file_handle open_listed(const listed_entry& e)
{
    if (e.kind != entry_kind::regular)
        return open_native(e.name, access::read);
    int fd = sys::open_read(e.name.c_str());
    return fd >= 0 ? file_handle(fd) : file_handle::failed(errno);
}

bool wildcard_match(std::string_view pattern, std::string_view name)
{
    // Iterative match with one backtrack point for the last '*'.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold_ascii(pattern[p]) == fold_ascii(name[n]))) {
            p++;
            n++;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        p++;
    return p == pattern.size();
}

bool init_current_dir(disk& d)
{
    return sys::current_dir(d.cwd);
}

bool change_dir_native(disk& d, const std::string& posix_path)
{
    if (!sys::change_dir(posix_path.c_str()))
        return false;
    return sys::current_dir(d.cwd);
}

bool return_to_dir(disk& d, const std::string& posix_path)
{
    // A path that getcwd gave is already what getcwd would give again.
    if (!sys::change_dir(posix_path.c_str()))
        return false;
    d.cwd = posix_path;
    return true;
}

bool change_dir(disk& d, std::string_view dos_path)
{
    return enter_dir(d, dos_path).err == 0;
}

dir_entry enter_dir(disk& d, std::string_view dos_path)
{
    resolved_path r = resolve_dos_path(d, dos_path);
    dir_entry e{r.path, 0};
    if (r.status != found::yes) {
        e.err = r.err != 0 ? r.err : ENOENT;
        return e;
    }
    if (!sys::change_dir(r.path.c_str()))
        e.err = errno != 0 ? errno : EIO;
    else if (!sys::current_dir(d.cwd))
        e.err = errno != 0 ? errno : EIO;
    return e;
}

void forget_listings(disk& d)
{
    d.last_dir_written.clear();
    d.last_dir_found.clear();
    d.dirs.clear();
    d.lru.clear();
    d.cached_bytes = 0;
    d.drives_read = false;
}

} // namespace platform
