#pragma once
// Fixtures for the core tests: a file context that records its reports.

#include <string>
#include <utility>
#include <vector>

#include "core/file_ops.h"
#include "support.h"

namespace ostrivan::testing {

/// A file context with a password and options whose reports are kept in order.
struct RecordingContext {
    explicit RecordingContext(std::string password_text = "correct horse",
                              core::JobOptions options = {})
        : password(std::move(password_text)) {
        context.password = {reinterpret_cast<const std::uint8_t*>(password.data()),
                            password.size()};
        context.options = options;
        context.app_name = "Ostrivan";
        context.version = "2.0.0";
        context.report = [this](int percent, const std::string& message) {
            reports.emplace_back(percent, message);
        };
    }
    RecordingContext(const RecordingContext&) = delete;

    std::string password;
    core::FileContext context;
    std::vector<std::pair<int, std::string>> reports;
};

}  // namespace ostrivan::testing
