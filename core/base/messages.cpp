#include "core/base/messages.h"

#include <algorithm>
#include <utility>

#include "core/constants.h"

namespace ostrivan::core {
namespace msg {

std::string invalid_format() {
    return std::string("Invalid file format - not an ") + APP_NAME + " file";
}

std::string metadata_nul(std::string_view offset) {
    return std::string(INVALID_METADATA) + "NUL byte at offset " + std::string(offset);
}

std::string metadata_not_json(std::string_view offset) {
    return std::string(INVALID_METADATA) + "the record is not valid JSON (at byte " +
           std::string(offset) + ")";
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

std::string busy(std::string_view name) {
    return std::string(name) + " is being processed by another run";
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

std::string stopped(std::size_t done, std::size_t total) {
    std::string text = "Operation stopped: " + std::to_string(done) + " of " +
                       std::to_string(total) + " files done";
    if (const std::size_t rest = total > done ? total - done : 0; rest == 1) {
        text += ", 1 left as it was";
    } else if (rest > 1) {
        text += ", " + std::to_string(rest) + " left as they were";
    }
    return text;
}

std::string processed(std::size_t successful, std::size_t total, std::size_t failed) {
    const std::string counts = std::to_string(successful) + "/" + std::to_string(total);
    return failed > 0 ? "Processed " + counts + " files successfully, " + std::to_string(failed) +
                            " failed"
                      : "Successfully processed " + counts + " files";
}

std::string processed_short_of_asked(std::size_t successful, std::size_t total) {
    return "Processed " + std::to_string(successful) + "/" + std::to_string(total) +
           " files; not everything asked for was done";
}

std::string run_failed(std::string_view error) {
    return "Operation failed: " + std::string(error);
}

}  // namespace msg

namespace {

/// "cannot create a.enc in dir: Permission denied", from a platform failure.
std::string describe_system(const Failure& failure) {
    const std::string reason = errno_text(failure.code);
    std::string doing;
    switch (failure.op) {
        case FileOp::none:
            return reason;
        case FileOp::open:
            doing = "cannot open " + failure.object;
            break;
        case FileOp::read:
            doing = "cannot read " + failure.object;
            break;
        case FileOp::create:
            doing = "cannot create " + failure.object + " in " +
                    (failure.folder.empty() ? std::string("the current folder") : failure.folder);
            break;
        case FileOp::write:
            doing = "cannot write " + failure.object;
            break;
        case FileOp::open_folder:
            doing = failure.object.empty() ? std::string("cannot open the current folder")
                                           : "cannot open folder " + failure.object;
            break;
        case FileOp::start_thread:
            doing = "cannot start a thread";
            break;
    }
    return doing + ": " + reason;
}

}  // namespace

std::string describe(const Failure& failure) {
    const std::string& object = failure.object;
    switch (failure.kind) {
        case ErrorKind::unknown:
            return msg::UNKNOWN_ERROR;
        case ErrorKind::file_too_short:
            return msg::FILE_TOO_SHORT;
        case ErrorKind::not_a_container:
            return msg::invalid_format();
        case ErrorKind::bad_metadata_length:
            return msg::BAD_METADATA_LENGTH;
        case ErrorKind::incomplete_data:
            return msg::INCOMPLETE_DATA;
        case ErrorKind::metadata_has_nul:
            return msg::metadata_nul(failure.detail);
        case ErrorKind::metadata_not_utf8:
            return msg::METADATA_NOT_UTF8;
        case ErrorKind::metadata_not_json:
            return msg::metadata_not_json(failure.detail);
        case ErrorKind::no_encrypted_data:
            return msg::NO_ENCRYPTED_DATA;
        case ErrorKind::authentication_failed:
            return msg::AUTH_FAILED;
        case ErrorKind::not_whole_blocks:
            return msg::NOT_WHOLE_BLOCKS;
        case ErrorKind::cipher_failed:
            return msg::CIPHER_UPDATE_FAILED;
        case ErrorKind::bad_padding:
            return msg::BAD_PADDING;
        case ErrorKind::decompression_failed:
            return msg::DECOMPRESSION_FAILED + failure.detail;
        case ErrorKind::metadata_not_object:
            return msg::METADATA_NOT_OBJECT;
        case ErrorKind::stored_name_not_string:
            return msg::STORED_NAME_NOT_STRING;
        case ErrorKind::stored_name_has_nul:
            return msg::STORED_NAME_HAS_NUL;
        case ErrorKind::stored_name_unusable:
            return msg::stored_name_unusable(failure.detail);
        case ErrorKind::stored_name_too_long:
            return msg::STORED_NAME_TOO_LONG;
        case ErrorKind::interrupted:
            return msg::INTERRUPTED;
        case ErrorKind::not_regular_file:
            return msg::NOT_REGULAR_FILE;
        case ErrorKind::name_not_utf8:
            return msg::NAME_NOT_UTF8;
        case ErrorKind::also_an_input:
            return msg::also_an_input(object);
        case ErrorKind::already_restored:
            return msg::already_restored(object);
        case ErrorKind::link_of_another_user:
            return msg::link_of_another_user(object);
        case ErrorKind::file_replaced:
            return msg::file_replaced(object);
        case ErrorKind::changed_while_read:
            return msg::changed_while_read(object);
        case ErrorKind::busy:
            return msg::busy(object);
        case ErrorKind::folder_became_link:
            return msg::folder_became_link(object);
        case ErrorKind::folder_replaced:
            return msg::folder_replaced(object);
        case ErrorKind::shred_symbolic_link:
            return "symbolic link";
        case ErrorKind::shred_file_replaced:
            return "file replaced";
        case ErrorKind::shred_file_changed:
            return "file changed";
        case ErrorKind::shred_other_hard_links:
            return "file has other hard links";
        case ErrorKind::shred_changed_since_read:
            return "file changed since it was read";
        case ErrorKind::system:
            return describe_system(failure);
        case ErrorKind::library:
            return failure.detail;
        case ErrorKind::out_of_memory:
            return msg::OUT_OF_MEMORY;
    }
    return msg::UNKNOWN_ERROR;
}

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
    event.failure = failure_of(error);
    event.reason = describe(event.failure);
    return event;
}

RunEvent not_shredded_event(std::string_view file, const std::exception& error) {
    RunEvent event = file_event(EventKind::not_shredded, file);
    event.failure = failure_of(error);
    event.reason = describe(event.failure);
    return event;
}

RunEvent replaced_event(std::string_view name) {
    return file_event(EventKind::replaced, name);
}

int batch_percent(std::size_t index, std::size_t total, double file_share) {
    if (total == 0) return 0;
    const double share = (static_cast<double>(index) + file_share) / static_cast<double>(total);
    return std::clamp(static_cast<int>(share * 100.0), 0, 100);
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
        case EventKind::not_shredded:
            return ProgressLine{0, msg::shred_failed(event.name)};
        case EventKind::file_done:
            if (event.mode != Mode::verify) return std::nullopt;
            return ProgressLine{100, msg::verified(event.name)};
        case EventKind::completed:
            if (event.mode == Mode::verify || !event.outcome ||
                !event.outcome->worked_through_list) {
                return std::nullopt;
            }
            return ProgressLine{100, msg::COMPLETE};
        case EventKind::run_sized:
        case EventKind::path_empty:
        case EventKind::folder_skipped:
        case EventKind::entry_skipped:
        case EventKind::bytes_done:
        case EventKind::replaced:
            return std::nullopt;
    }
    return std::nullopt;
}

std::string completion_text(const RunOutcome& outcome) {
    if (outcome.run_error) return msg::run_failed(*outcome.run_error);
    // The files not done were left as they were: the one in hand abandoned, the others
    // not begun or failed.
    if (outcome.stopped) return msg::stopped(outcome.succeeded, outcome.files);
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
    // Never "Successfully" for a run in which something asked for did not happen.
    if (failed == 0 && !outcome.success()) {
        return msg::processed_short_of_asked(outcome.succeeded, total);
    }
    return msg::processed(outcome.succeeded, total, failed);
}

std::vector<std::string> console_header(Mode mode, std::size_t path_count) {
    const char* mode_name = "ENCRYPT";
    switch (mode) {
        case Mode::encrypt:
            break;
        case Mode::decrypt:
            mode_name = "DECRYPT";
            break;
        case Mode::verify:
            mode_name = "VERIFY";
            break;
    }
    return {"", std::string(APP_NAME) + " v" + VERSION, std::string("Mode: ") + mode_name,
            "Processing " + std::to_string(path_count) + " path(s)...", ""};
}

std::string console_closing(const RunOutcome& outcome) {
    // A verification ends with its count; the other runs with the closing line.
    return outcome.mode == Mode::verify ? completion_text(outcome) : msg::OPERATION_COMPLETE;
}

std::string self_test_failure(std::string_view failure) {
    return std::string(failure) +
           ". The crypto library misbehaves; nothing was encrypted or decrypted.";
}

std::string self_test_failure_line(std::string_view failure) {
    return std::string(msg::SELF_TEST_FAILED) + ": " + self_test_failure(failure);
}

std::optional<std::string> note_line(const RunEvent& event) {
    switch (event.kind) {
        case EventKind::path_empty:
            return event.path + ": " + event.reason;
        case EventKind::folder_unread:
            return event.path + ": " + msg::lowercase_first(event.reason);
        case EventKind::folder_skipped:
            return event.path + ": skipped: " + event.reason;
        case EventKind::entry_skipped:
            return event.path + ": skipped, " + event.reason;
        case EventKind::not_shredded:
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
    if (!outcome.skipped_entries.empty()) {
        lines.push_back("Skipped " +
                        counted(outcome.skipped_entries.size(), "special file", "special files"));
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
    add_block(blocks,
              "Skipped " +
                  counted(outcome.skipped_entries.size(), "special file", "special files") +
                  " (not regular files)",
              lines_of(outcome.skipped_entries, false), outcome.skipped_entries.unkept());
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
