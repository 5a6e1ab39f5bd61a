#include "core/batch/key_prefetch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "core/base/error.h"
#include "core/crypto/crypto.h"
#include "core/io/file_io.h"
#include "core/ops/opened_container.h"

namespace ostrivan::core {
namespace {

// Two helpers: while the loop sleeps between files both cores can derive, and a key
// then costs half its derivation time.
constexpr unsigned HELPERS = 2;

}  // namespace

KeyPrefetch::KeyPrefetch(std::span<const std::uint8_t> password, Mode mode, const FileList& files,
                         std::size_t ahead)
    : password_(password), files_(files), mode_(mode), ahead_(std::max<std::size_t>(ahead, 1)) {
    entries_.resize(files.size());
    const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, HELPERS);
    try {
        for (unsigned i = 0; i < helpers && i < entries_.size(); ++i) {
            helpers_.start([this](const std::stop_token& stop) { work(stop); });
        }
    } catch (const CoreError&) {
        // Fewer helpers, or none: keys not prepared ahead are derived at their file's turn.
    }
}

void KeyPrefetch::work(const std::stop_token& stop) {
    FolderOpener opener(files_);  // its own: openers keep state
    std::unique_lock lock(mutex_);
    for (;;) {
        const bool more = changed_.wait(lock, stop, [this] {
            next_ = std::max(next_, cursor_);  // files already passed need no key
            return next_ < entries_.size() && next_ < cursor_ + ahead_;
        });
        if (!more || stop.stop_requested()) return;
        const std::size_t index = next_++;
        Entry& entry = entries_[index];
        entry.state = State::working;
        Salt salt{};
        SecureBytes key;
        lock.unlock();
        bool prepared = true;
        try {
            prepare(opener, index, salt, key);
        } catch (const std::exception&) {
            prepared = false;  // the file's own turn derives, and reports any failure
        }
        lock.lock();
        entry.salt = salt;
        entry.key = std::move(key);
        entry.state = prepared ? State::ready : State::none;
        changed_.notify_all();
    }
}

void KeyPrefetch::prepare(FolderOpener& opener, std::size_t index, Salt& salt,
                          SecureBytes& key) const {
    if (mode_ == Mode::encrypt) {
        random_bytes(salt);
    } else {
        // Never blocks: a FIFO put in the container's place is refused unread.
        Fd fd = opener.locate(index).open_for_reading();
        const ContainerLayout layout =
            read_frame(fd, static_cast<std::uint64_t>(fd.status().st_size));
        if (!fd.read_exact_at(salt, layout.salt_offset()))
            throw CoreError(ErrorKind::incomplete_data);
    }
    key = derive_key(password_, salt);
}

std::optional<PreparedKey> KeyPrefetch::take(std::size_t i) {
    if (helpers_.size() == 0) return std::nullopt;
    std::unique_lock lock(mutex_);
    // The loop takes files in list order, so the entry is at the cursor or, after
    // files that never asked, a little beyond it.
    if (i < cursor_ || i >= entries_.size() || i > cursor_ + ahead_) return std::nullopt;
    for (std::size_t skipped = cursor_; skipped < i; ++skipped) {
        if (entries_[skipped].state != State::working) entries_[skipped].key = {};
    }
    // A helper takes this entry up next if it has not yet.
    cursor_ = i;
    changed_.notify_all();
    Entry& entry = entries_[i];
    changed_.wait(lock, [&] { return entry.state == State::ready || entry.state == State::none; });
    cursor_ = i + 1;
    changed_.notify_all();
    if (entry.state != State::ready) return std::nullopt;
    entry.state = State::none;
    return std::make_pair(entry.salt, std::move(entry.key));
}

}  // namespace ostrivan::core
