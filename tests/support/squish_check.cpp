// The invariant checker of Squish bases.
#include "squish_check.h"

#include <algorithm>

#include "board.h"
#include "platform/text_field.h"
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
    return std::string(platform::field_text(field));
}

struct checker {
    const std::string& sqd;
    const std::string& sqi;
    squish_view& v;
    std::uint64_t fhs = 0;

    void find(const std::string& what)
    {
        if (v.problem.empty())
            v.problem = what;
        v.findings.push_back(what);
    }

    // The chain from first_frame; it stops where it leaves the frames or
    // loops, however long it is. Each frame's own faults are found for every
    // frame the base names (check_frames), so that a link that a trim or a
    // repair sets brings no old fault to light as a new one.
    std::vector<std::uint32_t> walk_chain()
    {
        const squish::squish_base_header& h = v.header;
        const std::uint64_t end = std::min<std::uint64_t>(h.end_frame, sqd.size());
        std::vector<std::uint32_t> chain;
        std::set<std::uint32_t> seen;
        bool whole = true;
        for (std::uint32_t f = h.first_frame; f != 0;) {
            // A link to no frame header (past the frames, or where no
            // signature is), or back to a frame met, ends the chain.
            if (f < 256 || f + fhs > end ||
                squish::decode_squish_frame_header(at<28>(sqd, f)).frame_id != squish::frame_id ||
                !seen.insert(f).second) {
                whole = false;
                break;
            }
            squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, f));
            if (chain.empty() && fh.prev_frame != 0)
                find("prev_frame at " + std::to_string(f));
            chain.push_back(f);
            f = fh.next_frame;
        }
        // However the chain breaks (a link out of the frames, a loop, an
        // end short of last_frame, a length not msg_count), it is one
        // finding: the frame past a break may be where an append writes
        // its own, and the break then shows another way.
        if (!whole || (chain.empty() ? 0 : chain.back()) != h.last_frame || chain.size() != h.msg_count)
            find("the chain from first_frame to last_frame is not msg_count frames");
        return chain;
    }

    // The frames that the base names (its index's, its header's and those
    // of both walks of the chain) that bear the signature.
    std::set<std::uint32_t> named;

    void name_frames(const std::vector<std::uint32_t>& chain, const std::vector<std::uint32_t>& back,
                     std::size_t count)
    {
        named.insert(chain.begin(), chain.end());
        named.insert(back.begin(), back.end());
        named.insert(v.header.first_frame);
        named.insert(v.header.last_frame);
        for (std::size_t i = 0; i < count; i++)
            named.insert(squish::decode_squish_index_entry(at<12>(sqi, 12 * i)).frame_offset);
        // Only a header that is one: a torn link names the middle of a frame.
        std::erase_if(named, [&](std::uint32_t f) {
            return f < 256 || f + 28ull > sqd.size() ||
                   squish::decode_squish_frame_header(at<28>(sqd, f)).frame_id != squish::frame_id;
        });
    }

    // Each named frame: its type and its lengths; and along the chain back
    // from last_frame, each frame's next_frame naming the one it came from
    // (a forward link elsewhere may name the place where an append writes).
    void check_frames(const std::vector<std::uint32_t>& back)
    {
        for (std::size_t i = 0; i + 1 < back.size(); i++)
            if (squish::decode_squish_frame_header(at<28>(sqd, back[i + 1])).next_frame != back[i])
                find("next_frame at " + std::to_string(back[i + 1]));
        const squish::squish_base_header& h = v.header;
        for (std::uint32_t f : named) {
            const std::string at_f = " at " + std::to_string(f);
            squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, f));
            if (fh.frame_type != 0)
                find("frame type" + at_f);
            if (f + fhs + fh.frame_length > h.end_frame || fh.msg_length > fh.frame_length ||
                fh.msg_length < 239ull + fh.control_length)
                find("frame length" + at_f);
        }
    }

    // A message is read when its frame lies wholly among the frames, bears
    // the signature and holds no other frame's header that the base names:
    // a frame read from the middle of others is none.
    bool readable(std::uint32_t at, const squish::squish_frame_header& fh) const
    {
        const std::uint64_t end = at + fhs + fh.frame_length;
        if (fh.frame_id != squish::frame_id || fh.frame_length < 238 ||
            end > std::min<std::uint64_t>(v.header.end_frame, sqd.size()))
            return false;
        auto n = named.lower_bound(at > 27 ? at - 27 : 0);
        for (; n != named.end() && *n < end; ++n)
            if (*n != at)
                return false;
        return true;
    }

    void read_message(const squish::squish_index_entry& e)
    {
        if (e.frame_offset < 256 || e.frame_offset + fhs + 238 > sqd.size())
            return;
        if (!readable(e.frame_offset, squish::decode_squish_frame_header(at<28>(sqd, e.frame_offset))))
            return;
        squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, e.frame_offset));
        squish::squish_msg_header m = squish::decode_squish_msg_header(at<238>(sqd, e.frame_offset + fhs));
        stored_message s;
        s.frame = e.frame_offset;
        s.uid = e.msg_uid;
        s.hash = e.name_hash;
        // A frame whose lengths pass the frames, or its own end, has its
        // headers read and no text.
        const std::uint64_t end = std::min<std::uint64_t>(v.header.end_frame, sqd.size());
        const bool whole = e.frame_offset + fhs + fh.frame_length <= end && fh.msg_length <= fh.frame_length &&
                           fh.msg_length >= 238ull + fh.control_length;
        s.frame_bytes = sqd.substr(e.frame_offset, whole ? fhs + fh.frame_length : fhs + 238);
        s.from = text_of(m.from_name);
        s.to = text_of(m.to_name);
        s.subject = text_of(m.subject);
        std::uint64_t text_at = e.frame_offset + fhs + 238 + fh.control_length;
        if (whole) {
            std::string body = sqd.substr(text_at, fh.msg_length - 238 - fh.control_length);
            s.text = body.substr(0, body.find('\0'));
        }
        v.messages.push_back(std::move(s));
    }

    // The chain walked back from last_frame, as far as it holds: last_frame
    // first.
    std::vector<std::uint32_t> walk_back()
    {
        const squish::squish_base_header& h = v.header;
        const std::uint64_t end = std::min<std::uint64_t>(h.end_frame, sqd.size());
        std::vector<std::uint32_t> back;
        std::set<std::uint32_t> seen;
        for (std::uint32_t f = h.last_frame; f >= 256 && f + fhs <= end;) {
            squish::squish_frame_header fh = squish::decode_squish_frame_header(at<28>(sqd, f));
            if (fh.frame_id != squish::frame_id || !seen.insert(f).second)
                break;
            back.push_back(f);
            f = fh.prev_frame;
        }
        return back;
    }

    // Entry i names the chain's frame i; UIDs grow below next_uid. An entry
    // is in its place when the chain from first_frame has it there, or the
    // chain back from last_frame has it as far from the end (where an append
    // adds to both), so that a break in the chain is one finding where it is.
    void check_index(const std::vector<std::uint32_t>& chain)
    {
        const std::vector<std::uint32_t> back = walk_back();
        const squish::squish_base_header& h = v.header;
        const std::size_t count = std::min<std::size_t>(sqi.size() / 12, h.msg_count);
        name_frames(chain, back, count);
        check_frames(back);
        std::uint32_t highest = 0;
        for (std::size_t i = 0; i < count * 12; i += 12) {
            squish::squish_index_entry e = squish::decode_squish_index_entry(at<12>(sqi, i));
            const std::string of = " of the entry for frame " + std::to_string(e.frame_offset);
            const std::size_t from_end = count - 1 - i / 12;
            const bool front = i / 12 < chain.size() && e.frame_offset == chain[i / 12];
            const bool from_back = from_end < back.size() && e.frame_offset == back[from_end];
            if (!front && !from_back)
                find("the index's place" + of + " is not the chain's");
            if (i > 0 && e.msg_uid <= highest)
                find("the UID" + of + " is not above every one before it");
            if (e.msg_uid >= h.next_uid)
                find("the UID" + of + " is not below next_uid");
            highest = std::max(highest, e.msg_uid);
            read_message(e);
        }
    }
};

} // namespace

squish_view check_squish_base(const std::string& sqd, const std::string& sqi)
{
    squish_view v;
    checker c{sqd, sqi, v, 0, {}};
    if (sqd.size() < squish::base_header_size) {
        c.find("data file shorter than its header");
        return v;
    }
    const squish::squish_base_header& h = v.header = squish::decode_squish_base_header(at<256>(sqd, 0));
    if (h.header_len != 256 || h.frame_header_size < 28) {
        c.find("header_len or frame_header_size");
        return v;
    }
    c.fhs = h.frame_header_size;
    if (sqi.size() != 12ull * h.msg_count)
        c.find("the index's size is not msg_count entries");
    if (h.end_frame > sqd.size())
        c.find("end_frame past the end of the data file");
    if ((h.first_frame == 0) != (h.last_frame == 0) || (h.first_frame == 0) != (h.msg_count == 0))
        c.find("first_frame, last_frame and msg_count disagree");
    c.check_index(c.walk_chain());
    return v;
}

squish_view check_squish_files(const std::string& base_path)
{
    std::string sqd = board::file_exists(base_path + ".sqd") ? board::read_file(base_path + ".sqd") : "";
    std::string sqi = board::file_exists(base_path + ".sqi") ? board::read_file(base_path + ".sqi") : "";
    return check_squish_base(sqd, sqi);
}

std::vector<std::string> new_findings(const squish_view& before, const squish_view& after)
{
    std::vector<std::string> out;
    for (const std::string& f : after.findings)
        if (std::find(before.findings.begin(), before.findings.end(), f) == before.findings.end())
            out.push_back(f);
    return out;
}

} // namespace support
