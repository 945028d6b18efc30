// The invariant checker of Squish bases.
#include "squish_check.h"

#include <set>

#include "board.h"
#include "report/report.h"

namespace support {

namespace {

template <std::size_t N>
std::span<const std::uint8_t, N> at(const std::string& bytes, std::size_t offset)
{
    return std::span<const std::uint8_t, N>(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, N);
}

std::string text_of(std::span<const std::uint8_t> field)
{
    return std::string(report::field_text(field));
}

} // namespace

squish_view check_squish_base(const std::string& sqd, const std::string& sqi)
{
    squish_view v;
    auto fail = [&](const std::string& why) {
        if (v.problem.empty())
            v.problem = why;
        return v;
    };
    if (sqd.size() < squish::base_header_size)
        return fail("data file shorter than its header");
    const squish::squish_base_header& h = v.header = squish::decode_squish_base_header(at<256>(sqd, 0));
    if (h.header_len != 256 || h.frame_header_size < 28)
        return fail("header_len or frame_header_size");
    const std::uint64_t fhs = h.frame_header_size;
    if (sqi.size() != 12ull * h.msg_count)
        return fail("index size " + std::to_string(sqi.size()) + " for msg_count " + std::to_string(h.msg_count));
    if (h.end_frame > sqd.size())
        return fail("end_frame past the end of the data file");
    if ((h.first_frame == 0) != (h.last_frame == 0) || (h.first_frame == 0) != (h.msg_count == 0))
        return fail("first_frame, last_frame and msg_count disagree");

    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> seen;
    std::uint32_t prev = 0;
    for (std::uint32_t f = h.first_frame; f != 0;) {
        if (f < 256 || f + fhs > h.end_frame)
            return fail("a frame outside the frames");
        if (!seen.insert(f).second || chain.size() > h.msg_count)
            return fail("the chain loops or is longer than msg_count");
        squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, f));
        if (fh.frame_id != squish::frame_id || fh.frame_type != 0)
            return fail("frame id or type at " + std::to_string(f));
        if (fh.prev_frame != prev)
            return fail("prev_frame at " + std::to_string(f));
        if (f + fhs + fh.frame_length > h.end_frame || fh.msg_length > fh.frame_length ||
            fh.msg_length < 239ull + fh.control_length)
            return fail("frame length at " + std::to_string(f));
        chain.push_back(f);
        prev = f;
        f = fh.next_frame;
    }
    if (chain.size() != h.msg_count)
        return fail("chain of " + std::to_string(chain.size()) + " for msg_count " + std::to_string(h.msg_count));
    if (!chain.empty() && chain.back() != h.last_frame)
        return fail("last_frame is not the end of the chain");

    std::uint32_t last_uid = 0;
    for (std::size_t i = 0; i < chain.size(); i++) {
        squish::squish_index_entry e = squish::decode_squish_index_entry(at<12>(sqi, 12 * i));
        if (e.frame_offset != chain[i])
            return fail("index entry " + std::to_string(i) + " is not the chain's frame");
        if (e.msg_uid <= last_uid || e.msg_uid >= h.next_uid)
            return fail("UIDs do not grow below next_uid at entry " + std::to_string(i));
        last_uid = e.msg_uid;
        squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, e.frame_offset));
        squish::squish_msg_header m = squish::decode_squish_msg_header(at<238>(sqd, e.frame_offset + fhs));
        stored_message s;
        s.frame = e.frame_offset;
        s.uid = e.msg_uid;
        s.hash = e.name_hash;
        s.frame_bytes = sqd.substr(e.frame_offset, fhs + fh.frame_length);
        s.from = text_of(m.from_name);
        s.to = text_of(m.to_name);
        s.subject = text_of(m.subject);
        std::string body = sqd.substr(e.frame_offset + fhs + 238 + fh.control_length,
                                      fh.msg_length - 238 - fh.control_length);
        s.text = body.substr(0, body.find('\0'));
        v.messages.push_back(std::move(s));
    }
    return v;
}

squish_view check_squish_files(const std::string& base_path)
{
    std::string sqd = board::file_exists(base_path + ".sqd") ? board::read_file(base_path + ".sqd") : "";
    std::string sqi = board::file_exists(base_path + ".sqi") ? board::read_file(base_path + ".sqi") : "";
    return check_squish_base(sqd, sqi);
}

} // namespace support
