#pragma once
// Key derivation ahead of the batch loop. Each file's key costs a PBKDF2 of 100000
// iterations, which for small files is most of their time; while the loop works on one
// file and pauses after it, helper threads derive the keys of the next few files: for
// encryption from a fresh random salt per file, for decryption from the salt read out
// of the container ahead of time. At its turn a container's salt is read again as
// usual, and the prefetched key is used only when that salt is the one it was derived
// from. Keys are wiped when taken or dropped; none is ever used for two files.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/mode.h"
#include "core/base/threads.h"
#include "core/crypto/pbkdf2.h"
#include "core/crypto/secure_bytes.h"
#include "core/io/walk.h"
#include "core/ops/key_source.h"

namespace ostrivan::core {

class KeyPrefetch {
  public:
    using Salt = core::Salt;

    /// Starts deriving keys for the files of `files` in their order under `password`
    /// (both must outlive this object), at most `ahead` files ahead of the last one taken.
    /// Where no helper can be started, nothing is prepared and every file derives its own
    /// key.
    KeyPrefetch(std::span<const std::uint8_t> password, Mode mode, const FileList& files,
                std::size_t ahead = 4);
    /// Stops the helpers (a derivation under way is finished) and wipes unused keys.
    ~KeyPrefetch() = default;
    KeyPrefetch(const KeyPrefetch&) = delete;
    KeyPrefetch& operator=(const KeyPrefetch&) = delete;

    /// The salt and key prepared for file `index` of the list, waiting for its
    /// derivation when it is not done yet; nothing when the file is not among the next
    /// few or its salt could not be read (the caller derives). Files before it in the
    /// list that were never taken are dropped.
    [[nodiscard]] std::optional<PreparedKey> take(std::size_t index);

  private:
    enum class State { waiting, working, ready, none };
    struct Entry {
        State state = State::waiting;
        Salt salt{};
        SecureBytes key;
    };

    void work(const std::stop_token& stop);
    /// Fills the salt (drawn, or read from the container, reached like the batch reaches
    /// it: through the walk's folders, never following a link to a folder, and refused
    /// where its turn would refuse it: another user's link, or not the file listed) and
    /// derives the key.
    void prepare(FolderOpener& opener, std::size_t index, Salt& salt, SecureBytes& key) const;

    std::span<const std::uint8_t> password_;
    const FileList& files_;
    Mode mode_;
    std::size_t ahead_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;    // the next entry a helper takes up
    std::size_t cursor_ = 0;  // entries before it were taken or dropped
    std::mutex mutex_;
    std::condition_variable_any changed_;
    Threads helpers_;  // last: stopped and joined before anything they use goes
};

}  // namespace ostrivan::core
