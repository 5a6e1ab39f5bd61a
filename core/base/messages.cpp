#include "core/base/messages.h"

#include <algorithm>
#include <utility>

#include "core/constants.h"

namespace ostrivan::core {
namespace msg {

std::string invalid_format() {
    return std::string("Invalid file format - not an ") + APP_NAME + " file";
}

std::string metadata_nul(std::size_t offset) {
    return std::string(INVALID_METADATA) + "NUL byte at offset " + std::to_string(offset);
}

std::string stored_name_unusable(std::string_view name) {
    return std::string(INVALID_STORED_NAME) + "\"" + std::string(name) + "\" cannot be a file name";
}

std::string already_restored(std::string_view name) {
    return std::string(name) + " was already restored from another container in this run";
}

std::string changed_while_read(std::string_view name) {
    return std::string(name) + " was changed while it was read";
}

std::string folder_became_link(std::string_view name) {
    return "the folder " + std::string(name) + " was replaced by a symbolic link";
}

std::string folder_replaced(std::string_view name) {
    return "the folder " + std::string(name) + " was replaced";
}

std::string also_an_input(std::string_view output) {
    return std::string(output) + " is also an input of this run";
}

std::string link_of_another_user(std::string_view name) {
    return std::string(name) + " is a link owned by another user";
}

std::string file_replaced(std::string_view name) {
    return std::string(name) + " was replaced";
}

std::string folder_unread(std::string_view path, std::string_view error) {
    return "Error reading folder " + std::string(path) + ": " + std::string(error);
}

std::string lowercase_first(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

std::string processing(std::string_view file) {
    return "Processing " + std::string(file) + "...";
}

std::string failed(Mode mode, std::string_view file, std::string_view error) {
    const char* verb = "Error encrypting ";
    switch (mode) {
        case Mode::encrypt:
            break;
        case Mode::decrypt:
            verb = "Error decrypting ";
            break;
        case Mode::verify:
            verb = "Error verifying ";
            break;
    }
    return verb + std::string(file) + ": " + std::string(error);
}

std::string verified(std::string_view file) {
    return "Verified " + std::string(file);
}

std::string failed_outside(std::string_view error) {
    return "Error: " + std::string(error);
}

std::string shred_failed(std::string_view file) {
    return "Warning: Could not securely delete " + std::string(file);
}

std::string stopped_before(std::string_view file) {
    return "Operation stopped before " + std::string(file);
}

std::string processed(std::size_t successful, std::size_t total, std::size_t failed) {
    const std::string counts = std::to_string(successful) + "/" + std::to_string(total);
    return failed > 0 ? "Processed " + counts + " files successfully, " + std::to_string(failed) +
                            " failed"
                      : "Successfully processed " + counts + " files";
}

std::string run_failed(std::string_view error) {
    return "Operation failed: " + std::string(error);
}

}  // namespace msg

namespace {

RunEvent file_event(EventKind kind, std::string_view file) {
    RunEvent event;
    event.kind = kind;
    event.name = std::string(file);
    return event;
}

/// "1 path", "2 paths".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RunEvent failed_event(Mode mode, std::string_view file, const std::exception& error) {
    RunEvent event = file_event(EventKind::file_failed, file);
    event.mode = mode;
    event.reason = failure_text(error);
    event.failure = failure_kind(error);
    return event;
}

RunEvent not_shredded_event(std::string_view file, const std::exception& error) {
    RunEvent event = file_event(EventKind::warning, file);
    event.warning = WarningKind::not_shredded;
    event.reason = failure_text(error);
    return event;
}

RunEvent replaced_event(std::string_view name) {
    return file_event(EventKind::replaced, name);
}

int batch_percent(std::size_t index, std::size_t total) {
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

std::optional<ProgressLine> progress_line(const RunEvent& event) {
    switch (event.kind) {
        case EventKind::file_started:
            // A verification says one line for each container, once it knows.
            if (event.mode == Mode::verify) return std::nullopt;
            return ProgressLine{batch_percent(event.index, event.count),
                                msg::processing(event.name)};
        case EventKind::file_failed:
            return ProgressLine{0, msg::failed(event.mode, event.name, event.reason)};
        case EventKind::failed_outside:
            return ProgressLine{0, msg::failed_outside(event.reason)};
        case EventKind::folder_unread:
            return ProgressLine{0, msg::folder_unread(event.path, event.reason)};
        case EventKind::warning:
            return ProgressLine{0, msg::shred_failed(event.name)};
        case EventKind::file_done:
            if (event.mode != Mode::verify) return std::nullopt;
            return ProgressLine{100, msg::verified(event.name)};
        case EventKind::completed:
            if (event.mode == Mode::verify || !event.outcome || !event.outcome->went_through) {
                return std::nullopt;
            }
            return ProgressLine{100, msg::COMPLETE};
        case EventKind::run_sized:
        case EventKind::path_empty:
        case EventKind::folder_skipped:
        case EventKind::bytes_done:
        case EventKind::replaced:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string completion_text(const RunOutcome& outcome) {
    if (outcome.run_error) return msg::run_failed(*outcome.run_error);
    if (outcome.stopped) {
        return outcome.stopped_before.empty() ? std::string(msg::STOPPED_AFTER_LAST)
                                              : msg::stopped_before(outcome.stopped_before);
    }
    // A folder that could not be read counts in the run's total and among its failures.
    if (outcome.files == 0) return msg::NO_FILES;
    const std::size_t unread = outcome.unread_folders.size();
    const std::size_t total = outcome.files + unread;
    const std::size_t failed = outcome.failed + unread;
    if (outcome.mode == Mode::verify) {
        std::string text = "Verified " + std::to_string(outcome.succeeded) + "/" +
                           std::to_string(total) + " containers";
        return failed > 0 ? text + ", " + std::to_string(failed) + " failed" : text;
    }
    return msg::processed(outcome.succeeded, total, failed);
}

std::optional<std::string> note_line(const RunEvent& event) {
    switch (event.kind) {
        case EventKind::path_empty:
            return event.path + ": " + event.reason;
        case EventKind::folder_unread:
            return event.path + ": " + msg::lowercase_first(event.reason);
        case EventKind::folder_skipped:
            return event.path + ": skipped: " + event.reason;
        case EventKind::warning:
            return event.path + ": not securely deleted: " + event.reason;
        case EventKind::replaced:
            return event.path + ": replaced an existing file";
        default:
            return std::nullopt;
    }
}

std::vector<std::string> outcome_summary(const RunOutcome& outcome) {
    std::vector<std::string> lines;
    if (!outcome.empty_paths.empty()) {
        lines.push_back("Not found: " + counted(outcome.empty_paths.size(), "path", "paths"));
    }
    if (const std::size_t n = outcome.skipped_folders.size() + outcome.unread_folders.size()) {
        lines.push_back("Could not read " + counted(n, "folder", "folders"));
    }
    if (!outcome.not_shredded.empty()) {
        lines.push_back("Not securely deleted: " +
                        counted(outcome.not_shredded.size(), "file", "files"));
    }
    if (!outcome.replaced.empty()) {
        lines.push_back("Replaced " +
                        counted(outcome.replaced.size(), "existing file", "existing files"));
    }
    if (outcome.password_likely_wrong()) lines.push_back(msg::CHECK_THE_PASSWORD);
    return lines;
}

namespace {

/// A block of the details: a title, then one line per item, and how many more there
/// were than the list kept.
void add_block(std::vector<std::string>& blocks, const std::string& title,
               const std::vector<std::string>& items, std::size_t more) {
    if (items.empty() && more == 0) return;
    std::string text = title;
    for (const auto& item : items) text += "\n" + item;
    if (more > 0) text += "\n... and " + std::to_string(more) + " more";
    blocks.push_back(std::move(text));
}

template <typename Note>
std::vector<std::string> lines_of(const Notes<Note>& notes, bool with_reason) {
    std::vector<std::string> items;
    for (const auto& note : notes.kept) {
        items.push_back(with_reason ? note.path + ": " + note.reason : note.path);
    }
    return items;
}

}  // namespace

std::string outcome_details(const RunOutcome& outcome) {
    std::vector<std::string> blocks;
    // Each reason once, with the files it hit, in the order first met.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const FileNote& failure : outcome.failures.kept) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == failure.reason; });
        if (group == groups.end()) {
            groups.emplace_back(failure.reason, std::vector<std::string>{});
            group = std::prev(groups.end());
        }
        group->second.push_back(failure.path);
    }
    for (const auto& [reason, files] : groups) {
        add_block(blocks, reason + ": " + counted(files.size(), "file", "files"), files, 0);
    }
    if (const std::size_t more = outcome.failures.unkept()) {
        blocks.push_back("Failed: " + counted(more, "more file", "more files"));
    }
    add_block(blocks, "Not found: " + counted(outcome.empty_paths.size(), "path", "paths"),
              lines_of(outcome.empty_paths, true), outcome.empty_paths.unkept());
    // Folders a walk could not read, whatever the reason, with it.
    std::vector<std::string> folders = lines_of(outcome.unread_folders, true);
    for (auto& line : lines_of(outcome.skipped_folders, true)) folders.push_back(std::move(line));
    add_block(
        blocks,
        "Could not read " + counted(outcome.unread_folders.size() + outcome.skipped_folders.size(),
                                    "folder", "folders"),
        folders, outcome.unread_folders.unkept() + outcome.skipped_folders.unkept());
    add_block(blocks,
              "Not securely deleted: " + counted(outcome.not_shredded.size(), "file", "files"),
              lines_of(outcome.not_shredded, true), outcome.not_shredded.unkept());
    add_block(blocks,
              "Replaced " + counted(outcome.replaced.size(), "existing file", "existing files"),
              lines_of(outcome.replaced, false), outcome.replaced.unkept());
    std::string text;
    for (const auto& b : blocks) text += (text.empty() ? "" : "\n\n") + b;
    return text;
}

namespace {

/// The unit of a band that counts one ("hour"), or nothing for the bands that do not.
const char* band_unit(GuessBand band) {
    switch (band) {
        case GuessBand::seconds:
            return "second";
        case GuessBand::minutes:
            return "minute";
        case GuessBand::hours:
            return "hour";
        case GuessBand::days:
            return "day";
        case GuessBand::months:
            return "month";
        case GuessBand::years:
            return "year";
        default:
            return nullptr;
    }
}

/// What a limit of secure deletion is called beside the file system's name.
const char* limit_name(ShredLimit limit) {
    switch (limit) {
        case ShredLimit::copy_on_write:
            return "copy-on-write";
        case ShredLimit::log_structured:
            return "log-structured";
        case ShredLimit::network:
            return "network";
        case ShredLimit::user_space:
            return "user-space file system";
        case ShredLimit::memory:
            return "RAM";
        case ShredLimit::solid_state:
            return "solid-state disk";
        case ShredLimit::none:
            break;
    }
    return "written in place";
}

}  // namespace

std::string guess_time_text(const GuessTime& time) {
    switch (time.band) {
        case GuessBand::most_common:
            return "Among the most common passwords: guessed at once";
        case GuessBand::under_a_second:
            return "Guessed in under a second";
        case GuessBand::centuries:
            return "Centuries to guess";
        default:
            break;
    }
    const std::string unit = band_unit(time.band);
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(time.count, 1));
    return "About " + counted(count, unit.c_str(), (unit + "s").c_str()) + " to guess";
}

namespace {

/// What follows "this"/"This" in the texts about a password that falls within a day.
std::string guessing_risk_rest(const GuessTime& time) {
    return " password would fall to a guessing attack in under a day (" +
           msg::lowercase_first(guess_time_text(time)) + ")";
}

}  // namespace

std::string guessing_risk_text(const GuessTime& time) {
    return "this" + guessing_risk_rest(time);
}

std::string weak_password_warning(const GuessTime& time) {
    return "warning: " + guessing_risk_text(time);
}

std::string guessing_risk_question(const GuessTime& time) {
    return "This" + guessing_risk_rest(time) + ". Use it anyway?";
}

std::string shred_limit_text(const ShredPlace& place) {
    std::string where;
    if (!place.file_system.empty()) {
        where = place.file_system + " (" + limit_name(place.limit) + ")";
    } else if (place.limit == ShredLimit::solid_state) {
        where = "a solid-state disk";
    } else {
        where = std::string("a file system of another kind (") + limit_name(place.limit) + ")";
    }
    return "Files on " + where + ": old copies of the data may survive";
}

}  // namespace ostrivan::core
