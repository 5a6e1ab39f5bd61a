#pragma once
// The failures of the core, as values: what went wrong (a kind), what it went wrong on
// (the file or folder, the operation, the platform's reason) and nothing else. The words
// a user reads are made from the value in one place, describe() in messages.h; a front
// end or a test decides on the kind, never on the words.

#include <exception>
#include <string>

namespace ostrivan::core {

/// What went wrong.
enum class ErrorKind {
    unknown,
    // The checks of a container, in the order decryption makes them.
    file_too_short,
    not_a_container,
    bad_metadata_length,
    incomplete_data,
    metadata_has_nul,  // `detail`: the offset of the first NUL byte
    metadata_not_utf8,
    metadata_not_json,  // `detail`: the offset where the JSON text went wrong
    no_encrypted_data,
    authentication_failed,  // the tag did not match: a wrong password, or the file was altered
    not_whole_blocks,
    cipher_failed,
    bad_padding,
    decompression_failed,  // `detail`: the decompressor's reason
    metadata_not_object,
    stored_name_not_string,
    stored_name_has_nul,
    stored_name_unusable,  // `detail`: the final component of the stored name
    stored_name_too_long,  // `detail`: the stored name
    // The file in hand, and the run it is part of.
    interrupted,  // abandoned at the job's request (a stop, a signal)
    not_regular_file,
    name_not_utf8,
    also_an_input,         // `object`: the output's name
    already_restored,      // `object`: the restored file's name
    link_of_another_user,  // `object`: the link's name
    file_replaced,         // `object`: the file's name
    changed_while_read,    // `object`: the file's name
    busy,                  // `object`: the file another run of the program holds
    folder_became_link,    // `object`: the folder's name
    folder_replaced,       // `object`: the folder's name
    // Why secure deletion left a file as it was.
    shred_symbolic_link,
    shred_file_replaced,
    shred_file_changed,
    shred_other_hard_links,
    shred_changed_since_read,
    // The platform and the libraries.
    system,   // `code` (an errno value) while doing `op` on `object`
    library,  // a library failed: `detail` says what, in its words or ours
    out_of_memory,
};

/// What the program was doing when the platform said no.
enum class FileOp {
    none,         // nothing worth naming: only the platform's reason is told
    open,         // opening `object` to read it
    read,         // reading `object`
    create,       // creating `object` in `folder`
    write,        // writing `object`
    open_folder,  // opening the folder `object`
    start_thread,
};

/// One failure, as a value.
struct Failure {
    ErrorKind kind = ErrorKind::unknown;
    FileOp op = FileOp::none;
    int code = 0;          // the errno value of a `system` failure
    std::string object{};  // the file or folder, as the user or the walk spelled it
    std::string folder{};  // the folder `object` was to be created in
    std::string detail{};  // see ErrorKind
    bool operator==(const Failure&) const = default;
};

/// A failure thrown inside a file operation, caught at its edge and turned into an event.
/// `what()` is the failure's words, made by describe() when the error is made.
class CoreError : public std::exception {
  public:
    explicit CoreError(Failure failure);
    explicit CoreError(ErrorKind kind, std::string object = {}, std::string detail = {});

    [[nodiscard]] const Failure& failure() const { return failure_; }
    [[nodiscard]] ErrorKind kind() const { return failure_.kind; }
    /// The errno value of a platform failure; 0 for any other.
    [[nodiscard]] int code() const { return failure_.code; }
    [[nodiscard]] const char* what() const noexcept override { return text_.c_str(); }

  private:
    Failure failure_;
    std::string text_;
};

/// A platform failure: `code` while doing `op` on `object` (in `folder`, when creating).
[[nodiscard]] CoreError system_error(int code, FileOp op = FileOp::none, std::string object = {},
                                     std::string folder = {});
/// Throws system_error() with the current errno.
[[noreturn]] void throw_errno(FileOp op = FileOp::none, std::string object = {},
                              std::string folder = {});

/// The failure a caught exception stands for: a CoreError's own, "Out of memory" for a
/// failed allocation, and for anything else a failure of kind `unknown`.
[[nodiscard]] Failure failure_of(const std::exception_ptr& error);
[[nodiscard]] Failure failure_of(const std::exception& error);

/// The platform's reason text for an errno value ("No such file or directory").
[[nodiscard]] std::string errno_text(int err);

}  // namespace ostrivan::core
