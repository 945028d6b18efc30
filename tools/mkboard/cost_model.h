// The least that a scan of a board can cost, counted from its files by a
// model of the scan of its own (cost_model.cpp says why it is a copy).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// The least that a scan of the board can cost, counted from its files: for
// each area in AREAS.BBS (below board_dir, drive C: mapped onto it, names
// matched without regard to case) the reads that the scan needs and nothing
// else, for the new messages of an FTSC area one header read each, for those
// of a Squish or JAM base one positioned read per window. Area lines with
// native paths are found from the root; the user's name picks the JAM
// lastread record. Directory listings count the getdents64 calls of 32 KiB
// buffers. Opens that find no file count too.
// One step of what the scan needs, in its order: a directory listed
// (length 0, offset 0), or bytes of a file read.
struct planned_read {
    bool listing = false;
    std::string path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct scan_cost {
    long areas = 0;            // area lines
    long ftsc_areas = 0;       // found
    long squish_areas = 0;     // found
    long jam_areas = 0;        // found
    long missing_areas = 0;
    long messages = 0;         // in the areas found
    long new_messages = 0;     // whose headers the scan reads
    long distinct_dirs = 0;    // directories that hold the areas
    long openat = 0;
    long read = 0;
    long close = 0;
    long lseek = 0;
    long pread = 0;            // pread64
    long getdents64 = 0;
    long dir_opens = 0;        // of openat, those of directories
    std::uint64_t bytes_read = 0;
    // When set, every listing and read counted is noted there in order: the
    // one-read-at-a-time floor of the benchmark replays them.
    std::vector<planned_read>* plan = nullptr;
    long calls() const { return openat + read + close + lseek + pread + getdents64; }
};
scan_cost minimum_scan_cost(const std::string& board_dir, const std::string& user = "John Smith",
                            std::vector<planned_read>* plan = nullptr);

} // namespace board
