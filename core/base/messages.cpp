#include "core/base/messages.h"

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

Report processing_report(int percent, std::string_view file) {
    return {percent, msg::processing(file), ReportKind::processing, std::string(file), {}, {}};
}

Report failed_report(Mode mode, std::string_view file, const std::exception& error) {
    return {0,
            msg::failed(mode, file, error.what()),
            ReportKind::failed,
            std::string(file),
            error.what(),
            failure_kind(error)};
}

Report failed_outside_report(std::string_view file, const std::exception_ptr& error) {
    std::string reason = error_text(error);
    FailureKind kind = FailureKind::other;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        kind = failure_kind(e);
    } catch (...) {
    }
    return {0,
            msg::failed_outside(reason),
            ReportKind::failed_outside,
            std::string(file),
            std::move(reason),
            kind};
}

Report folder_unread_report(std::string_view path, std::string_view reason) {
    return {0,
            msg::folder_unread(path, reason),
            ReportKind::folder_unread,
            std::string(path),
            std::string(reason),
            FailureKind::other};
}

Report warning_report(std::string_view file) {
    return {0, msg::shred_failed(file), ReportKind::warning, std::string(file), {}, {}};
}

Report complete_report() {
    return {100, msg::COMPLETE, ReportKind::complete, {}, {}, {}};
}

}  // namespace ostrivan::core
