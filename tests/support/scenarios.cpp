// The registry of the writers' net-area states.
#include "scenarios.h"

#include <string>

#include "unfinished.h"

namespace support {

namespace {

// A new state: its builder in net_areas.* or unfinished.*, and a row here.
const scenario registry[] = {
    {"FtscSummary", ftsc_net, run_by::both},

    {"SquishNewBase", squish_new_base, run_by::both},
    {"SquishHeaderOnly", squish_header_only, run_by::both},
    {"SquishShortDataFile", squish_short_data_file, run_by::fault_loops},
    {"SquishAppend", squish_append, run_by::both},
    {"SquishTrim", squish_trim, run_by::both},
    {"SquishTrimAtOne", squish_trim_at_one, run_by::crash_tests},
    {"SquishTrimOfManyIndexPieces", squish_trim_of_many_pieces, run_by::fault_loops},
    {"SquishAppendAcrossSectors", [] { return squish_across_sectors(false); }, run_by::crash_tests},
    {"SquishTrimAcrossSectors", [] { return squish_across_sectors(true); }, run_by::crash_tests},
    {"SquishUnfinishedNoLinkNoEntry",
     [] { return squish_unfinished("unfinished: no link, no entry", 3, 0, 0, links_as::before, index_as::one_short); },
     run_by::fault_loops},
    {"SquishUnfinishedPartialEntry",
     [] { return squish_unfinished("unfinished: a partial entry", 3, 0, 0, links_as::after, index_as::partial); },
     run_by::fault_loops},
    {"SquishUnfinishedTornEntry",
     [] { return squish_unfinished("unfinished: a torn entry", 3, 0, 0, links_as::after, index_as::torn); },
     run_by::fault_loops},
    {"SquishUnfinishedEntryTooMany",
     [] { return squish_unfinished("unfinished: an entry too many", 3, 0, 0, links_as::after, index_as::extra); },
     run_by::fault_loops},
    {"SquishUnfinishedTrimOldIndex",
     [] {
         // Links and index are both as before the trim here; the row after this one keeps the old
         // index but has torn links.
         return squish_unfinished("unfinished trim: no links, the old index", 5, 5, 0, links_as::before,
                                  index_as::before);
     },
     run_by::fault_loops},
    {"SquishUnfinishedTrimPastSpared",
     [] { return squish_unfinished("unfinished trim past a spared one", 5, 5, 1, links_as::torn, index_as::before); },
     run_by::fault_loops},

    {"JamNewBase", jam_new_base, run_by::both},
    {"JamNewOverLeftovers", jam_new_over_leftovers, run_by::both},
    {"JamAppend", jam_append, run_by::both},
    {"JamAppendStaleHidden", jam_append_stale_hidden, run_by::both},
    {"JamAppendAcrossSectors", jam_across_sectors, run_by::crash_tests},
    {"JamUnfinishedText", [] { return jam_unfinished("JAM unfinished: the text alone", 0, 0); }, run_by::fault_loops},
    {"JamUnfinishedHeaderPiece", [] { return jam_unfinished("JAM unfinished: a piece of the header", 40, 0); },
     run_by::fault_loops},
    {"JamUnfinishedHeader",
     [] { return jam_unfinished("JAM unfinished: the header, no entry", std::string::npos, 0); }, run_by::both},
    {"JamUnfinishedEntry", [] { return jam_unfinished("JAM unfinished: half the entry", std::string::npos, 4); },
     run_by::both},
    {"JamUnfinishedOldHeaderBlock",
     [] { return jam_unfinished("JAM unfinished: the entry, the old header block", std::string::npos, 8); },
     run_by::fault_loops},
};

} // namespace

// Picks the rows of one suite in registry order, which is the order its tests are generated in.
// Only the function pointer in make is copied and no state is built here, so listing the tests
// touches no files and runs no builder. The registry itself holds just literals, function pointers
// and enumerators, so it is ready even if this is called during static initialisation.
std::vector<scenario> scenarios_for(run_by suite)
{
    // For crash_tests this takes SquishTrimAtOne and, being marked both, SquishAppend, but not
    // SquishShortDataFile. Passing run_by::both gives only the rows marked both, not the whole
    // registry.
    std::vector<scenario> rows;
    for (const scenario& s : registry)
        if (s.by == suite || s.by == run_by::both)
            rows.push_back(s);
    return rows;
}

// GoogleTest wants these names unique within a suite and made of letters, digits and underscores,
// so two rows must not share a name and the wordier net_state name can't serve here.
std::string scenario_name(const ::testing::TestParamInfo<scenario>& info)
{
    return info.param.name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// scenario. Without it a row would be printed as raw bytes, pointers included, which tell a reader
// nothing and can change from run to run.
void PrintTo(const scenario& s, std::ostream* os)
{
    *os << s.name;
}

} // namespace support
