// What a run changed on disk, as the faulty twin records it (DRUVO_RECORD),
// and the states that a power loss in the middle of it could leave: a prefix
// of its pieces (each write cut at the 512-byte sectors of its file, each
// other change one piece), with up to two pieces of that prefix lost that
// were not yet on disk. A file's writes and truncations are on disk after
// an fsync of the file; a name made, linked, renamed or removed is on disk
// only after an fsync of its directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace crash {

// The regular files and the directories below a board's top, by path
// relative to it.
struct tree {
    std::map<std::string, std::string> files;
    std::set<std::string> dirs;
};
tree read_tree(const std::string& top);
// Into an empty directory.
void write_tree(const std::string& top, const tree& t);
// One string that two trees share exactly when they are equal.
std::string fingerprint(const tree& t);

enum class op { create, open, write, truncate, sync, sync_dir, link, rename, remove };

struct change {
    op what = op::open;
    std::string key;          // the file's device and inode
    std::string path, to;     // relative to the top (absolute when outside it)
    std::uint64_t offset = 0; // a write's offset; a truncation's length
    std::string bytes;        // a write's bytes
    long call = 0;            // the number of the call that made it (1 = the first)
};

struct run_record {
    std::vector<change> changes;
    std::vector<std::string> calls; // the kind of each counted call, in order
};
run_record read_record(const std::string& file, const std::string& top);

// A change, or a sector's part of a write.
struct piece {
    std::size_t change = 0;
    std::uint64_t from = 0, to = 0; // a write's bytes [from, to) of the file
    int inode = -1;                 // the file that it changes or names
    std::size_t synced_by = SIZE_MAX; // the change that puts it on disk, if any
};

struct model {
    tree initial;
    std::vector<change> changes;
    std::vector<piece> pieces;
    std::map<std::string, int> initial_names; // path -> inode
    std::size_t inodes = 0;
    std::vector<std::string> problems;        // changes that the model cannot place
};
model build_model(const tree& initial, const run_record& r);

struct crash_state {
    std::size_t prefix = 0;         // the pieces before this one were made
    std::vector<std::size_t> lost;  // of those, the ones that did not reach the disk
};
// Every state with up to two unsynced pieces lost, in order; it stops once
// it has more than limit of them.
std::vector<crash_state> crash_states(const model& m, std::size_t limit = SIZE_MAX);
tree tree_after(const model& m, const crash_state& s);

std::string describe(const change& c);
std::string describe(const model& m, const piece& p);
std::string describe(const model& m, const crash_state& s);

} // namespace crash
