#pragma once
// What a run tells its front ends, as values: the events of a run while it goes on, and
// its outcome once it ended. The texts shown for them are made in one place
// (messages.h); a front end shows those texts and acts on the values, and never reads
// what happened out of a text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/mode.h"

namespace ostrivan::core {

/// What an event tells.
enum class EventKind {
    run_sized,       // the list is built: `count` files of `size` bytes in all
    path_empty,      // the chosen `path` stood for no file, because of `reason`
    folder_unread,   // a folder of a walk (`path`) could not be read: `reason`; a failure
    folder_skipped,  // a folder of a walk (`path`) was not read for lack of permission
    entry_skipped,   // an entry of a walk (`path`) is no regular file: `reason`; no failure
    file_started,    // file `index` of `count` begins: `path`, `name`, `size`
    bytes_done,      // `done` of the `size` bytes of file `index` are worked through
    file_failed,     // file `index` failed: `failure`, in words `reason`
    failed_outside,  // a failure escaped the operation on file `index`: `failure`, `reason`
    file_done,       // file `index` succeeded
    not_shredded,    // file `index` succeeded, but was not securely deleted: `failure`, `reason`
    replaced,        // the output of file `index` replaced an existing file `name`
    completed,       // the run ended: `outcome`
};

struct RunOutcome;

/// One event of a run. Only the fields its kind names are set. Paths and names are the
/// file system's bytes, as the user or the walk spelled them.
struct RunEvent {
    EventKind kind = EventKind::file_started;
    Mode mode = Mode::encrypt;  // of the run, or of the operation that sent it
    std::size_t index = 0;
    std::size_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t done = 0;
    std::string path;    // the file's path as chosen or walked, or a chosen path or folder
    std::string name;    // the file's name, the final component of `path`
    std::string reason;  // the words of `failure`, or why a path is mentioned
    Failure failure;     // file_failed, failed_outside, not_shredded
    std::shared_ptr<const RunOutcome> outcome;  // completed
};

/// A path and why it is mentioned.
struct PathNote {
    std::string path;
    std::string reason;
    bool operator==(const PathNote&) const = default;
};

/// A file and what happened to it.
struct FileNote {
    std::string path;
    std::string name;
    std::string reason;
    ErrorKind kind = ErrorKind::unknown;
    bool operator==(const FileNote&) const = default;
};

/// Notes of one kind: every one counted, the first ones kept, as many as a bounded
/// memory holds: a run of a million failed files in a deep tree keeps no million paths.
template <typename Note>
struct Notes {
    static constexpr std::size_t MAX_KEPT = 1000;
    static constexpr std::size_t MAX_BYTES = 1 << 20;

    std::vector<Note> kept;
    std::size_t count = 0;
    std::size_t bytes = 0;  // of the paths and reasons kept

    void add(Note note) {
        ++count;
        const std::size_t size = note.path.size() + note.reason.size();
        if (kept.size() >= MAX_KEPT || bytes + size > MAX_BYTES) return;
        bytes += size;
        kept.push_back(std::move(note));
    }
    [[nodiscard]] bool empty() const { return count == 0; }
    [[nodiscard]] std::size_t size() const { return count; }
    /// How many were counted but not kept.
    [[nodiscard]] std::size_t unkept() const { return count - kept.size(); }
};

/// What a run did, decided once from its events, for every front end to tell.
struct RunOutcome {
    Mode mode = Mode::encrypt;
    std::size_t files = 0;                    // listed
    std::size_t begun = 0;                    // files begun
    std::size_t succeeded = 0;                // files that succeeded
    std::size_t failed = 0;                   // files that failed
    Notes<PathNote> empty_paths;              // chosen paths that stood for no file
    Notes<PathNote> unread_folders;           // folders that could not be read (an error)
    Notes<PathNote> skipped_folders;          // folders this user may not read
    Notes<PathNote> skipped_entries;          // entries of a walk that are no regular file
    Notes<FileNote> failures;                 // failed files, in order
    std::size_t authentication_failures = 0;  // of them, those whose tag did not match
    Notes<FileNote> not_shredded;             // inputs left on the disk, and why
    Notes<PathNote> replaced;                 // existing files that outputs replaced
    bool worked_through_list = false;         // the run reached the end of its list
    bool stopped = false;                     // the run was asked to stop before its end
    std::optional<std::string> run_error;     // a failure of the run itself, outside any file

    /// Everything asked for happened: every chosen path stood for files, every folder
    /// was read, every file succeeded and every secure deletion asked for was done.
    [[nodiscard]] bool success() const;
    /// Every file failed, and every failure is a failed authentication: the password is
    /// the likely cause.
    [[nodiscard]] bool password_likely_wrong() const;
};

}  // namespace ostrivan::core
