#pragma once
// Every text the core shows the user, and the progress report that carries a message
// together with what it says as values: its kind, the file and the reason. A front end
// shows the message and acts on the values; it never reads them out of the text.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/mode.h"

namespace ostrivan::core {

/// What a progress report tells.
enum class ReportKind {
    processing,      // a file begins: "Processing {filename}..."
    failed,          // the file failed: "Error encrypting {filename}: {error}" (or decrypting,
                     // verifying)
    failed_outside,  // a failure escaped the file's operation: "Error: {error}"
    folder_unread,   // the walk could not read a folder: "Error reading folder {path}: {error}"
    warning,         // the file succeeded, but its input could not be securely deleted
    complete,        // the run went through every file: "Complete!"
};

/// A progress report: the percent and message every front end shows, and the same
/// report as values.
struct Report {
    int percent = 0;
    std::string message;
    ReportKind kind = ReportKind::processing;
    std::string file;    // the name of the file (or the folder's path) it concerns, as in
                         // the message; "" for complete
    std::string reason;  // failed, failed_outside, folder_unread: the {error} of the
                         // message; "" otherwise
    FailureKind failure = FailureKind::other;  // failed, failed_outside: its kind
};

/// The progress reports of a run.
[[nodiscard]] Report processing_report(int percent, std::string_view file);
/// The failure of the operation of `mode` on `file`, with percent 0.
[[nodiscard]] Report failed_report(Mode mode, std::string_view file, const std::exception& error);
/// A failure that escaped the operation on `file` (the file in hand), with percent 0.
[[nodiscard]] Report failed_outside_report(std::string_view file, const std::exception_ptr& error);
/// The walk could not read the folder `path` for `reason`, with percent 0.
[[nodiscard]] Report folder_unread_report(std::string_view path, std::string_view reason);
/// The secure deletion of `file` failed, with percent 0.
[[nodiscard]] Report warning_report(std::string_view file);
[[nodiscard]] Report complete_report();

namespace msg {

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
/// "Invalid metadata - NUL byte at offset {offset}".
[[nodiscard]] std::string metadata_nul(std::size_t offset);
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
/// "Error reading folder {path}: {error}".
[[nodiscard]] std::string folder_unread(std::string_view path, std::string_view error);
/// "Error: {error}".
[[nodiscard]] std::string failed_outside(std::string_view error);
/// "Warning: Could not securely delete {filename}".
[[nodiscard]] std::string shred_failed(std::string_view file);
inline constexpr const char* COMPLETE = "Complete!";

// The completion reports.
inline constexpr const char* NO_FILES =
    "No files to process. Check if folder contains valid files.";
/// "Operation stopped before {filename}".
[[nodiscard]] std::string stopped_before(std::string_view file);
inline constexpr const char* STOPPED_AFTER_LAST = "Operation stopped after the last file";
/// "Successfully processed {n}/{n} files", or with failures "Processed {successful}/{total}
/// files successfully, {failed} failed".
[[nodiscard]] std::string processed(std::size_t successful, std::size_t total, std::size_t failed);
/// "Operation failed: {error}".
[[nodiscard]] std::string run_failed(std::string_view error);

}  // namespace msg
}  // namespace ostrivan::core
