// Reads ahead of the walk: while the scan works through one area, threads of
// their own find the next areas in the same source and ask the system for
// what their scans will read (the listings, lastread files, indexes, message
// headers), many reads in flight, so that the scan finds them in the cache.
// Nothing here changes what the run reads, prints or writes: the reads ahead
// are hints, their failures are ignored, and the scan reads every byte
// itself as it would without them. They stay a fixed number of areas ahead
// of the walk, in a fixed memory. DRUVO_READAHEAD=0 turns them off: no
// thread at all.
//
// The threads never change the current directory, never print, and use a
// disk of their own; they must be stopped before any writer runs (a close
// by any thread of a locked file would release the writer's lock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "druvo/area_source.h"
#include "druvo/toss_filter.h"

namespace druvo {

struct readahead_request {
    source_kind source = source_kind::area_list; // the walk's, read once more
    std::string config_path;                     // of a fidoconfig source
    std::string start_dir;                       // where the walk stands between areas
    std::string user;                            // the full name, for JAM lastread records
    const toss_filter* filter = nullptr;         // copied, before the walk uses any of it
};

struct readahead_state;

// The read-ahead of one run; stopped (its threads joined) when it goes.
struct readahead {
    std::unique_ptr<readahead_state> state; // null when none runs
    readahead();
    readahead(const readahead&) = delete;
    readahead& operator=(const readahead&) = delete;
    ~readahead();
};

// Starts the threads unless DRUVO_READAHEAD is 0; when one cannot be
// started there is no read-ahead, and nothing is said.
void readahead_start(readahead& ahead, const readahead_request& request);

// The walk has reached its ordinal-th area (from 1, every area the source
// gives, those the toss log passes over included).
void readahead_at(readahead& ahead, std::uint32_t ordinal);

// Stops the threads and waits for their end; every file they opened is
// closed when it returns.
void readahead_stop(readahead& ahead);

} // namespace druvo
