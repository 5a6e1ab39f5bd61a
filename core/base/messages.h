#pragma once
// Every text the core shows the user, and the one renderer that turns the events and the
// outcome of a run (run_events.h) into the texts both front ends show: the progress
// lines, the completion report and the notes on what did not happen.

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/cautions.h"
#include "core/base/error.h"
#include "core/base/mode.h"
#include "core/base/run_events.h"

namespace ostrivan::core {

/// The words of a failure: the message of a container's check ("File too short - not a
/// valid encrypted file"), of a refusal ("{name} is a link owned by another user"), or of
/// the platform, naming what it failed on: "cannot create {name} in {folder}: {reason}",
/// "cannot open {name}: {reason}", "cannot read {name}: {reason}", "cannot write {name}:
/// {reason}", "cannot open folder {name}: {reason}".
[[nodiscard]] std::string describe(const Failure& failure);

// The events an operation sends about the file in hand; the run adds the file's index
// and path.
/// The operation of `mode` on `file` failed with `error`.
[[nodiscard]] RunEvent failed_event(Mode mode, std::string_view file, const std::exception& error);
/// The secure deletion of `file` did not happen, because of `error`.
[[nodiscard]] RunEvent not_shredded_event(std::string_view file, const std::exception& error);
/// The file restored from the file in hand replaced an existing file `name`.
[[nodiscard]] RunEvent replaced_event(std::string_view name);

/// A progress line: the percent and the message of a report.
struct ProgressLine {
    int percent = 0;
    std::string message;
    bool operator==(const ProgressLine&) const = default;
};

/// The progress line an event is shown as, if any: "Processing
/// {filename}..." as a file begins, "Error encrypting {filename}: {error}" (or
/// decrypting, verifying), "Error: {error}", "Error reading folder {path}: {error}",
/// "Warning: Could not securely delete {filename}" and "Complete!" when the run went
/// through its list. A verification has no "Processing" lines and no "Complete!": it
/// says "Verified {filename}" for each container that verified.
[[nodiscard]] std::optional<ProgressLine> progress_line(const RunEvent& event);

/// The percent of a run at file `index` (from 0) of `total` with `file_share` (0 to 1)
/// of that file done: (index + file_share) / total * 100 computed in double precision,
/// truncated, within 0 to 100 (0 for a run of no files). As file `index` begins, it is
/// the percent of its progress line; within the file, that of the progress model.
[[nodiscard]] int batch_percent(std::size_t index, std::size_t total, double file_share = 0.0);

/// The completion report of a run: "Successfully processed {n}/{n} files" (only when
/// everything asked for happened), "Processed {n}/{n} files; not everything asked for was
/// done" (every file, but a path stood for none, a folder was not read or an input was not
/// securely deleted), "Processed {successful}/{total} files successfully, {failed}
/// failed", "No files to process...", "Operation stopped: {done} of {total} files done,
/// {rest} left as they were" or "Operation failed: {error}"; for a verification "Verified
/// {n}/{n} containers" or "Verified {verified}/{total} containers, {failed} failed".
[[nodiscard]] std::string completion_text(const RunOutcome& outcome);

/// The lines the console prints before a run: an empty line, "{program} v{version}",
/// "Mode: ENCRYPT" (or DECRYPT, VERIFY), "Processing {n} path(s)..." and an empty line.
[[nodiscard]] std::vector<std::string> console_header(Mode mode, std::size_t path_count);

/// The console's last line on standard output after an empty one: the count of a
/// verification (its completion report), "Operation complete!" after any other run.
[[nodiscard]] std::string console_closing(const RunOutcome& outcome);

/// Why nothing is done when the known-answer self-test failed with `failure`: "{failure}.
/// The crypto library misbehaves; nothing was encrypted or decrypted." The window shows
/// it under the title msg::SELF_TEST_FAILED.
[[nodiscard]] std::string self_test_failure(std::string_view failure);
/// The console's line for the same: "Self-test failed: {self_test_failure}".
[[nodiscard]] std::string self_test_failure_line(std::string_view failure);

/// The note an event is told as beside the progress lines, if any, without a program
/// prefix: what was asked for and did not happen, beyond the files' failures, and an
/// existing file replaced: "{path}: no such file or folder", "{path}: too many open
/// files", "{path}: skipped: Permission denied", "{path}: not securely deleted:
/// {reason}", "{path}: replaced an existing file".
[[nodiscard]] std::optional<std::string> note_line(const RunEvent& event);

/// The lines a window's outcome box adds to the completion report, one per kind of
/// thing that did not happen or that the user should know: "Not found: 1 path",
/// "Could not read 2 folders", "Not securely deleted: 1 file", "Replaced 2 existing
/// files", and the password hint when every file failed its authentication.
[[nodiscard]] std::vector<std::string> outcome_summary(const RunOutcome& outcome);

/// The details of an outcome: each failure's reason once with the files it hit, then
/// the paths that stood for no file, the folders not read, the inputs not securely
/// deleted (with their reasons) and the files replaced; how many more there were where
/// a list was too long to keep. Empty when there is nothing.
[[nodiscard]] std::string outcome_details(const RunOutcome& outcome);

/// The time to guess a password as shown beside its strength: "Among the most common
/// passwords: guessed at once", "Guessed in under a second", "About 3 hours to guess",
/// "About 1 day to guess", "Centuries to guess".
[[nodiscard]] std::string guess_time_text(const GuessTime& time);

/// What a password that falls in under a day risks: "this password would fall to a
/// guessing attack in under a day (about 3 hours to guess)".
[[nodiscard]] std::string guessing_risk_text(const GuessTime& time);

/// The console's warning about such a password, without a program prefix: "warning: "
/// and `guessing_risk_text`.
[[nodiscard]] std::string weak_password_warning(const GuessTime& time);

/// The window's question about such a password, under `msg::GUESSABLE_PASSWORD_TITLE`:
/// "This password would fall to a guessing attack in under a day (about 3 hours to
/// guess). Use it anyway?"
[[nodiscard]] std::string guessing_risk_question(const GuessTime& time);

/// Where secure deletion cannot reach, for a place whose limit is not `none`: "Files on
/// btrfs (copy-on-write): old copies of the data may survive", "Files on tmpfs (RAM):
/// ...", "Files on ext4 (solid-state disk): ...", "Files on a solid-state disk: ..."
/// when the file system has no name.
[[nodiscard]] std::string shred_limit_text(const ShredPlace& place);

namespace msg {

/// The title of the window's question about a password that falls in under a day.
inline constexpr const char* GUESSABLE_PASSWORD_TITLE = "Easily Guessed Password";

// The checks of a container, in the order decryption (and verification) makes them; each
// is the {error} of "Error decrypting {filename}: {error}". A text ending in " - " is followed by a
// reason.
inline constexpr const char* FILE_TOO_SHORT = "File too short - not a valid encrypted file";
/// "Invalid file format - not an {program} file".
[[nodiscard]] std::string invalid_format();
inline constexpr const char* BAD_METADATA_LENGTH =
    "Invalid metadata length - file may be corrupted";
inline constexpr const char* INCOMPLETE_DATA = "File corrupted - incomplete data";
inline constexpr const char* INVALID_METADATA = "Invalid metadata - ";
inline constexpr const char* METADATA_NOT_OBJECT = "Invalid metadata - not a JSON object";
inline constexpr const char* METADATA_NOT_UTF8 = "Invalid metadata - the record is not valid UTF-8";
/// "Invalid metadata - NUL byte at offset {offset}".
[[nodiscard]] std::string metadata_nul(std::string_view offset);
/// "Invalid metadata - the record is not valid JSON (at byte {offset})".
[[nodiscard]] std::string metadata_not_json(std::string_view offset);
inline constexpr const char* NO_ENCRYPTED_DATA = "No encrypted data found";
inline constexpr const char* AUTH_FAILED =
    "Authentication failed - incorrect password or file has been tampered with";
inline constexpr const char* DECRYPTION_FAILED = "Decryption failed - ";
inline constexpr const char* NOT_WHOLE_BLOCKS =
    "Decryption failed - ciphertext length is not a multiple of 16";
inline constexpr const char* CIPHER_UPDATE_FAILED = "Decryption failed - cipher update failed";
inline constexpr const char* BAD_PADDING = "Unpadding failed - file may be corrupted";
inline constexpr const char* DECOMPRESSION_FAILED = "Decompression failed - ";
inline constexpr const char* STREAM_ENDED_EARLY =
    "Compressed file ended before the end-of-stream marker was reached";
inline constexpr const char* INVALID_STORED_NAME = "Invalid stored file name - ";
inline constexpr const char* STORED_NAME_NOT_STRING = "Invalid stored file name - not a string";
inline constexpr const char* STORED_NAME_HAS_NUL =
    "Invalid stored file name - it contains a NUL character";
/// "Invalid stored file name - \"{name}\" cannot be a file name".
[[nodiscard]] std::string stored_name_unusable(std::string_view name);
inline constexpr const char* STORED_NAME_TOO_LONG =
    "Invalid stored file name - it is longer than a file name can be here";
/// "{name} was already restored from another container in this run".
[[nodiscard]] std::string already_restored(std::string_view name);
/// "{name} was changed while it was read": a container read twice (where the output can
/// only be written under a name) was not the same the second time.
[[nodiscard]] std::string changed_while_read(std::string_view name);

// Other reasons a file fails.
inline constexpr const char* INTERRUPTED = "Interrupted";
inline constexpr const char* NOT_REGULAR_FILE = "not a regular file";
inline constexpr const char* NAME_NOT_UTF8 = "file name is not valid UTF-8";
/// "the folder {name} was replaced by a symbolic link".
[[nodiscard]] std::string folder_became_link(std::string_view name);
/// "the folder {name} was replaced": not the folder the walk listed.
[[nodiscard]] std::string folder_replaced(std::string_view name);
/// "{output} is also an input of this run".
[[nodiscard]] std::string also_an_input(std::string_view output);
/// "{name} is a link owned by another user".
[[nodiscard]] std::string link_of_another_user(std::string_view name);
/// "{name} was replaced": not the file (or link) that the listing found under the name.
[[nodiscard]] std::string file_replaced(std::string_view name);
/// "{name} is being processed by another run": another run of the program holds it.
[[nodiscard]] std::string busy(std::string_view name);
/// An allocation failed: the {error} of a file that failed for want of memory.
inline constexpr const char* OUT_OF_MEMORY = "Out of memory";
inline constexpr const char* UNKNOWN_ERROR = "unknown error";

// Why a chosen path stands for no file.
inline constexpr const char* NO_SUCH_PATH = "no such file or folder";
inline constexpr const char* NOT_A_FOLDER = "not a folder";
inline constexpr const char* NOTHING_IN_FOLDER = "no files to process";
inline constexpr const char* NOT_FILE_OR_FOLDER = "not a regular file or folder";

/// A platform's reason ("Too many open files") as the middle of a sentence.
[[nodiscard]] std::string lowercase_first(std::string text);

// The progress reports' messages.
/// "Processing {filename}...".
[[nodiscard]] std::string processing(std::string_view file);
/// "Error encrypting {filename}: {error}", "Error decrypting {filename}: {error}" or
/// "Error verifying {filename}: {error}".
[[nodiscard]] std::string failed(Mode mode, std::string_view file, std::string_view error);
/// "Verified {filename}".
[[nodiscard]] std::string verified(std::string_view file);
/// "Error reading folder {path}: {error}".
[[nodiscard]] std::string folder_unread(std::string_view path, std::string_view error);
/// "Error: {error}".
[[nodiscard]] std::string failed_outside(std::string_view error);
/// "Warning: Could not securely delete {filename}".
[[nodiscard]] std::string shred_failed(std::string_view file);
inline constexpr const char* COMPLETE = "Complete!";
inline constexpr const char* OPERATION_COMPLETE = "Operation complete!";
inline constexpr const char* SELF_TEST_FAILED = "Self-test failed";
inline constexpr const char* CHECK_THE_PASSWORD =
    "Check the password: a wrong password fails every file.";

// The completion reports.
inline constexpr const char* NO_FILES =
    "No files to process. Check if folder contains valid files.";
/// "Operation stopped: {done} of {total} files done, {rest} left as they were" ("1 left
/// as it was"; nothing after "done" when every file was).
[[nodiscard]] std::string stopped(std::size_t done, std::size_t total);
/// "Successfully processed {n}/{n} files", or with failures "Processed {successful}/{total}
/// files successfully, {failed} failed".
[[nodiscard]] std::string processed(std::size_t successful, std::size_t total, std::size_t failed);
/// "Processed {n}/{n} files; not everything asked for was done".
[[nodiscard]] std::string processed_short_of_asked(std::size_t successful, std::size_t total);
/// "Operation failed: {error}".
[[nodiscard]] std::string run_failed(std::string_view error);

}  // namespace msg
}  // namespace ostrivan::core
