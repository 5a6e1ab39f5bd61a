#include "ui/selection/selection.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/io/walk.h"
#include "core/ops/opened_container.h"
#include "job/path_text.h"
#include "ui/base/background.h"
#include "ui/base/settings_store.h"

namespace ostrivan {
namespace {

const char RECENT_KEY[] = "recent_locations";

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// The settings file keeps text in UTF-8: a name that is not valid UTF-8 would come back
/// as the name of another file, so it is not kept in the history.
bool storable(const QString& text) {
    return QString::fromUtf8(text.toUtf8()) == text;
}

}  // namespace

Selection::Selection(SettingsStore& settings, Background& background, QObject* parent)
    : QObject(parent), settings_(settings), background_(background) {
    recent_ = settings_.value(RECENT_KEY, QStringList()).toStringList();
    if (recent_.size() > MAX_RECENT_LOCATIONS) recent_ = recent_.mid(0, MAX_RECENT_LOCATIONS);
}

std::vector<std::string> Selection::join(const std::vector<std::string>& paths,
                                         std::optional<Decisions> since) {
    if (since && since->clears != decisions_.clears) return {};
    const bool mode_chosen_since = since && since->modes != decisions_.modes;
    const bool was_empty = paths_.empty();
    std::vector<std::string> added;
    for (const std::string& path : paths) {
        if (path.empty() || !chosen_.insert(path).second) continue;
        paths_.push_back(path);
        added.push_back(path);
    }
    if (added.empty()) return added;
    // The first files chosen choose the mode; after that the user's choice stands.
    if (was_empty && !mode_chosen_since) {
        const std::uint64_t guess = ++guesses_;
        guess_ = guess;
        Q_EMIT guessing_changed(true);
        background_.run<core::Mode>(
            [added] { return all_containers(added) ? core::Mode::decrypt : core::Mode::encrypt; },
            [this, guess](std::optional<core::Mode> mode) {
                if (guess_ != guess) return;  // cleared, or the mode chosen, meanwhile
                end_guess();
                if (mode) Q_EMIT mode_guessed(*mode);
            });
    }
    look_at_kinds();
    return added;
}

void Selection::look_at_kinds() {
    // Every path again: one chosen before may have come or gone since.
    const std::uint64_t look = ++looks_;
    background_.run<std::vector<bool>>(
        [paths = paths_] { return regular_files(paths); },
        [this, look, paths = paths_](std::optional<std::vector<bool>> files) {
            if (look != looks_ || !files) return;  // a later look, or a clear, came since
            for (std::size_t i = 0; i < paths.size(); ++i) is_file_[paths[i]] = (*files)[i];
            Q_EMIT lines_changed();
        });
}

void Selection::clear() {
    paths_.clear();
    chosen_.clear();
    is_file_.clear();
    ++looks_;
    ++decisions_.clears;
    if (guess_) end_guess();
}

void Selection::keep_chosen_mode() {
    ++decisions_.modes;
    if (guess_) end_guess();
}

void Selection::end_guess() {
    guess_.reset();
    Q_EMIT guessing_changed(false);
}

QStringList Selection::lines() const {
    QStringList lines;
    for (const std::string& path : paths_) {
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (const auto slash = name.rfind('/');
            slash != std::string_view::npos && name.size() > 1) {
            name.remove_prefix(slash + 1);
        }
        const auto known = is_file_.find(path);
        const bool not_a_file = known != is_file_.end() && !known->second;
        // Shown as UTF-8 reads it: a byte that is not valid UTF-8 shows as the
        // replacement character, though the path keeps the byte.
        lines << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
                     (not_a_file ? "/" : "");
    }
    return lines;
}

bool Selection::remember(const std::vector<std::string>& added) {
    // The latest first. Only the last few added can be among them.
    const std::size_t from =
        added.size() > MAX_RECENT_LOCATIONS ? added.size() - MAX_RECENT_LOCATIONS : 0;
    bool changed = false;
    for (std::size_t i = from; i < added.size(); ++i) {
        const QString text = text_from_native(added[i]);
        if (!storable(text)) continue;
        recent_.removeAll(text);
        recent_.prepend(text);
        changed = true;
    }
    if (!changed) return false;
    recent_ = recent_.mid(0, MAX_RECENT_LOCATIONS);
    settings_.setValue(RECENT_KEY, recent_);
    return true;
}

void Selection::forget_recent() {
    recent_.clear();
    settings_.setValue(RECENT_KEY, QStringList());
}

std::optional<std::string> local_path_bytes(const QUrl& url) {
    // A file on another host is no file here, whatever file here has its path.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == "localhost")) {
        return std::nullopt;
    }
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return bytes.toStdString();
}

bool all_containers(const std::vector<std::string>& paths) {
    bool any = false;
    for (const std::string& path : paths) {
        if (!is_folder(path)) {
            if (!core::starts_like_container(path)) return false;
            any = true;
            continue;
        }
        core::FileList plain, containers;
        (void)plain.add(path, core::Mode::encrypt);
        if (!plain.empty()) return false;
        (void)containers.add(path, core::Mode::decrypt);
        any = any || !containers.empty();
    }
    return any;
}

std::vector<bool> regular_files(const std::vector<std::string>& paths) {
    std::vector<bool> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        struct stat st {};
        files.push_back(::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    }
    return files;
}

GivenPaths look_up_given(const std::vector<std::string>& paths) {
    GivenPaths given;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            given.missing.push_back(path);
            continue;
        }
        // Absolute, as a drop gives them, but with links and ".." left as they were.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        given.found.push_back(error ? path : absolute.string());
    }
    return given;
}

}  // namespace ostrivan
