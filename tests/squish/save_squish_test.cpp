// The new base of the writer, called directly so that the text has an
// exact length.
#include "squish/save_squish.h"

#include <gtest/gtest.h>

#include "board.h"
#include "in_process.h"
#include "patch.h"
#include "squish/hash.h"
#include "squish_check.h"
#include "summary.h"
#include "support.h"

namespace {

using support::december_21_1992;
// The summary stored in the base net of the current directory.
bool save_here(report::summary_report& r, const std::string& net, const report::user_name& u,
               const std::string& date)
{
    // Set only inside the callback, so it stays false if the callback does not run, and for any
    // outcome other than ok.
    bool stored = false;
    support::run_here([&](report::run_context& run) {
        stored = squish::save_squish(run, r, net, report::make_summary_header(u, date, december_21_1992())) ==
                 report::outcome::ok;
    });
    return stored;
}

TEST(SaveSquish, ANewBaseForAHundredByteText)
{
    support::temp_dir d;
    // Declared after d and therefore destroyed before it. The relative name NET below resolves
    // inside the temporary directory.
    support::scoped_cwd here(d.path);
    report::summary_report r;
    r.text = std::string(80, 'r'); // with the trailer: 100 bytes
    report::user_name u = report::make_user_name("John", "Smith");
    ASSERT_TRUE(save_here(r, "NET", u, "21 Dec 92  14:05:37"));

    std::string sqd = board::read_file(d / "NET.sqd");
    // 256 bytes of base header, 28 of frame header and 339 of message make 623. The message is a
    // header of 238 bytes, the text of 100 and a closing NUL, which is the byte checked at 622.
    ASSERT_EQ(sqd.size(), 623u);
    EXPECT_EQ(support::get_u32(sqd, support::end_frame_at), 623u);
    EXPECT_EQ(support::get_u32(sqd, 256 + support::frame_length_at), 339u);
    EXPECT_EQ(support::get_u32(sqd, 256 + support::msg_length_at), 339u);
    EXPECT_EQ(sqd[622], '\0');
    // date_written and date_arrived, both the run's start.
    EXPECT_EQ(sqd.substr(support::first_message_at + support::date_written_at, 8), "\x95\x19\xB2\x70\x95\x19\xB2\x70");
    // The explicit length of 4 keeps the NUL in the expected string; without it the constructor
    // would stop at the T.
    EXPECT_EQ(sqd.substr(support::base_name_at, 4), std::string("NET\0", 4));
    std::string sqi = board::read_file(d / "NET.sqi");
    ASSERT_EQ(sqi.size(), 12u);
    EXPECT_EQ(support::get_u32(sqi, support::entry_frame_at(0)), 256u);
    EXPECT_EQ(support::get_u32(sqi, support::entry_uid_at(0)), 1u);
    // The name went in as John Smith, and the index must hold the hash of its lower case spelling.
    EXPECT_EQ(support::get_u32(sqi, support::entry_hash_at(0)), squish::squish_hash("john smith"));
    EXPECT_EQ(support::check_squish_base(sqd, sqi).problem, "");
}

TEST(SaveSquish, LongNamesAreBoundedByTheirFields)
{
    support::temp_dir d;
    const std::string dir(78, 'd');
    // The base lies in this subdirectory, which is created before the save.
    board::make_dirs(d / dir);
    support::scoped_cwd here(d.path);
    report::summary_report r;
    r.text = "x";
    // A name of 41 characters: to_name keeps 35, the hash takes all 41.
    report::user_name u = report::make_user_name("Bartholomew-Alexander", "Fitzgerald-Smythe");
    // 78 + 8 = 86 characters, more than the 80 of base_name. The field keeps the 78 letters and
    // "/N".
    const std::string net = dir + "/NETMAIL";
    ASSERT_TRUE(save_here(r, net, u, "21 Dec 92  14:05:37"));
    std::string sqd = board::read_file(d / (net + ".sqd"));
    EXPECT_EQ(sqd.substr(support::base_name_at, 80), net.substr(0, 80)); // no NUL within the field
    // Unlike base_name, this field of 36 bytes always gives up its last byte to a NUL.
    EXPECT_EQ(sqd.substr(support::first_message_at + support::to_name_at, 36), u.full.substr(0, 35) + std::string(1, '\0'));
    std::string sqi = board::read_file(d / (net + ".sqi"));
    // Hashing the whole name instead of the stored 35 characters lets long names that differ only
    // after the cut have different hashes.
    EXPECT_EQ(support::get_u32(sqi, support::entry_hash_at(0)), squish::squish_hash(u.full));
}

} // namespace
