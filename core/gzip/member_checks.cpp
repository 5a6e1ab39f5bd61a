#include "core/gzip/member_checks.h"

namespace ostrivan::core {
namespace {

uLong crc_of(std::span<const std::uint8_t> data, uLong crc = 0) {
    // zlib takes a null buffer for a request of the initial value.
    return data.empty() ? crc : crc32_z(crc, data.data(), data.size());
}

uLong joined(uLong crc, uLong next, std::uint64_t next_size) {
    return crc32_combine(crc, next, static_cast<z_off_t>(next_size));
}

}  // namespace

void MemberLedger::member_end(std::size_t at, GzipTrailer trailer) {
    marks_.push_back({at, true, trailer.crc, trailer.size});
}

void MemberLedger::settle(std::span<const std::uint8_t> data) {
    settled_.clear();
    std::size_t from = 0;
    // One mark for the bytes up to `to`, joined to the one before within a member.
    auto take = [&](std::size_t to) {
        if (to == from) return;
        const std::span<const std::uint8_t> bytes = data.subspan(from, to - from);
        if (!settled_.empty() && !settled_.back().end) {
            settled_.back().crc = joined(settled_.back().crc, crc_of(bytes), bytes.size());
            settled_.back().size += bytes.size();
        } else {
            settled_.push_back({0, false, crc_of(bytes), bytes.size()});
        }
        from = to;
    };
    for (const Mark& mark : marks_) {
        take(mark.at);
        settled_.push_back({0, mark.end, mark.crc, mark.size});
    }
    take(data.size());
    marks_.swap(settled_);
}

void MemberChecks::add(const MemberLedger& ledger, std::span<const std::uint8_t> data) {
    if (failure_) return;  // the output is not kept
    std::size_t from = 0;
    for (const MemberLedger::Mark& mark : ledger.marks_) {
        crc_ = crc_of(data.subspan(from, mark.at - from), crc_);
        size_ += mark.at - from;
        from = mark.at;
        if (!mark.end) {
            crc_ = joined(crc_, mark.crc, mark.size);
            size_ += mark.size;
            continue;
        }
        if (crc_ != mark.crc) {
            failure_ = "incorrect data check";
            return;
        }
        if ((size_ & 0xffffffffu) != mark.size) {
            failure_ = "incorrect length check";
            return;
        }
        crc_ = 0;
        size_ = 0;
    }
    crc_ = crc_of(data.subspan(from), crc_);
    size_ += data.size() - from;
}

}  // namespace ostrivan::core
