#include "core/ops/deferred_writes.h"

#include <mutex>

#include "core/base/error.h"

namespace ostrivan::core {

void DeferredWrites::write(std::span<const std::uint8_t> data, std::uint64_t offset) {
    if (data.empty()) return;
    Failure failure;
    {
        std::shared_lock lock(mutex_);
        if (failed_.load()) return;
        try {
            out_.write_at(data, offset);
            return;
        } catch (const CoreError& e) {
            failure = e.failure();
        }
    }
    std::lock_guard lock(mutex_);
    if (failed_.load()) return;
    error_ = std::move(failure);
    failed_ = true;
    out_.discard();
}

void DeferredWrites::rethrow() const {
    std::shared_lock lock(mutex_);
    if (error_) throw CoreError(*error_);
}

}  // namespace ostrivan::core
