#pragma once
// The chosen files and folders and the recent-locations list. Paths are kept as the
// bytes they were given (the command line's arguments, a drop's URLs, a chooser's
// answer in the file system's encoding): a name that is not valid UTF-8 stays the name
// of the file it was, and never turns into the name of another.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ostrivan {

class SettingsStore;

/// How many recent locations are kept.
inline constexpr int MAX_RECENT_LOCATIONS = 10;

class Selection {
  public:
    /// The recent locations as `settings` holds them.
    explicit Selection(SettingsStore& settings);

    [[nodiscard]] const std::vector<std::string>& paths() const { return paths_; }
    [[nodiscard]] bool empty() const { return paths_.empty(); }
    /// Adds the paths not chosen yet, in order; returns those added.
    std::vector<std::string> join(const std::vector<std::string>& paths);
    void clear();
    /// The selection list's lines: each entry's name, a folder's (or anything but a
    /// file's) followed by "/".
    [[nodiscard]] QStringList lines() const;

    /// The recent locations, newest first.
    [[nodiscard]] const QStringList& recent() const { return recent_; }
    /// Makes `added` the newest recent locations and puts the list in the settings (the
    /// caller writes them once for the whole choice). Returns whether the list changed.
    bool remember(const std::vector<std::string>& added);
    /// Empties the list, in the settings too.
    void forget_recent();

  private:
    SettingsStore& settings_;
    std::vector<std::string> paths_;
    std::unordered_set<std::string> chosen_;  // paths_, to find one among many at once
    QStringList recent_;
};

/// The path `url` names on this machine, as its bytes (its percent-encoding undone); none
/// for a URL of another kind or host.
[[nodiscard]] std::optional<std::string> local_path_bytes(const QUrl& url);

/// Whether every file `paths` stand for is a container: a chosen file by its first bytes
/// (core::starts_like_container); a folder by its files as a run's walk takes them, its names
/// ending in ".enc" only (and at least one). False when they stand for no file at all.
[[nodiscard]] bool all_containers(const std::vector<std::string>& paths);

}  // namespace ostrivan
