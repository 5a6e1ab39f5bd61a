#pragma once
// The chosen files and folders and the recent-locations list. Paths are kept as the
// bytes they were given (the command line's arguments, a drop's URLs, a chooser's
// answer in the file system's encoding): a name that is not valid UTF-8 stays the name
// of the file it was, and never turns into the name of another.
//
// What the paths are on the disk (a file, or something else, for the list's lines; the
// mode the first ones choose) is looked at off the GUI thread (Background), so that a
// large folder or a slow share never holds the window: the list shows a name at once and
// its mark once it is known.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/mode.h"

namespace ostrivan {

class Background;
class SettingsStore;

/// How many recent locations are kept.
inline constexpr int MAX_RECENT_LOCATIONS = 10;

class Selection : public QObject {
    Q_OBJECT
  public:
    /// The recent locations as `settings` holds them; the disk is looked at through
    /// `background`.
    Selection(SettingsStore& settings, Background& background, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<std::string>& paths() const { return paths_; }
    [[nodiscard]] bool empty() const { return paths_.empty(); }
    /// The person's decisions so far, counted: a look at the disk that joins paths later
    /// gives way to those made meanwhile.
    struct Decisions {
        std::uint64_t clears = 0;
        std::uint64_t modes = 0;  // chosen by hand
    };
    [[nodiscard]] Decisions decisions() const { return decisions_; }

    /// Adds the paths not chosen yet, in order; returns those added. What they are is
    /// looked at; the first ones added to an empty selection have the mode they choose
    /// guessed (mode_guessed), unless the mode is chosen meanwhile. Paths that were looked
    /// up since the decisions `since` join only if the selection was not cleared since,
    /// and choose no mode if it was chosen by hand since.
    std::vector<std::string> join(const std::vector<std::string>& paths,
                                  std::optional<Decisions> since = std::nullopt);
    /// Empties the selection; what was being looked at for it is forgotten.
    void clear();
    /// The mode was chosen by hand: a guess still on its way is forgotten.
    void keep_chosen_mode();
    /// Whether the mode of the first files chosen is still being guessed.
    [[nodiscard]] bool guessing() const { return guess_.has_value(); }

    /// The selection list's lines: each entry's name, followed by "/" when it is known
    /// not to be a file (a folder, or nothing at all).
    [[nodiscard]] QStringList lines() const;

    /// The recent locations, newest first.
    [[nodiscard]] const QStringList& recent() const { return recent_; }
    /// Makes `added` the newest recent locations and puts the list in the settings (the
    /// caller writes them once for the whole choice). Returns whether the list changed.
    bool remember(const std::vector<std::string>& added);
    /// Empties the list, in the settings too.
    void forget_recent();

  Q_SIGNALS:
    /// The lines changed: what some paths are became known.
    void lines_changed();
    /// The mode the first files chosen stand for (the mode was not chosen meanwhile).
    void mode_guessed(ostrivan::core::Mode mode);
    /// The guess of the mode began (true) or ended, or was forgotten (false).
    void guessing_changed(bool guessing);

  private:
    void look_at_kinds();
    void end_guess();

    SettingsStore& settings_;
    Background& background_;
    std::vector<std::string> paths_;
    std::unordered_set<std::string> chosen_;         // paths_, to find one among many at once
    std::unordered_map<std::string, bool> is_file_;  // as last looked at
    std::uint64_t looks_ = 0;                        // the latest look at the paths' kinds
    std::optional<std::uint64_t> guess_;             // the guess on its way
    std::uint64_t guesses_ = 0;
    Decisions decisions_;
    QStringList recent_;
};

/// The path `url` names on this machine, as its bytes (its percent-encoding undone); none
/// for a URL of another kind or host.
[[nodiscard]] std::optional<std::string> local_path_bytes(const QUrl& url);

// What the selection asks of the disk, off the GUI thread.

/// Whether every file `paths` stand for is a container: a chosen file by its first bytes
/// (core::starts_like_container); a folder by its files as a run's walk takes them, its
/// names ending in ".enc" only (and at least one). False when they stand for no file.
[[nodiscard]] bool all_containers(const std::vector<std::string>& paths);

/// For each of `paths`, whether it is a regular file (or a link to one) now.
[[nodiscard]] std::vector<bool> regular_files(const std::vector<std::string>& paths);

/// Paths given on the command line, looked at: those that exist (made absolute, with links
/// and ".." left as they were) and those that do not.
struct GivenPaths {
    std::vector<std::string> found;
    std::vector<std::string> missing;
};
[[nodiscard]] GivenPaths look_up_given(const std::vector<std::string>& paths);

}  // namespace ostrivan
