#pragma once
// Byte buffers for secret material (keys, password bytes) that wipe themselves.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostrivan::core {

using Bytes = std::vector<std::uint8_t>;

/// A fixed-size byte buffer whose contents are overwritten with zeros when it is
/// destroyed or moved from. It never grows, so no stale copy is left by reallocation.
class SecureBytes {
  public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size) : data_(size) {}
    SecureBytes(const void* bytes, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(bytes),
                static_cast<const std::uint8_t*>(bytes) + size) {}
    explicit SecureBytes(std::string_view text) : SecureBytes(text.data(), text.size()) {}
    SecureBytes(const SecureBytes&) = default;
    SecureBytes& operator=(const SecureBytes& other) {
        if (this != &other) {
            wipe();
            data_ = other.data_;
        }
        return *this;
    }
    SecureBytes(SecureBytes&& other) noexcept : data_(std::move(other.data_)) {}
    SecureBytes& operator=(SecureBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            data_ = std::move(other.data_);
        }
        return *this;
    }
    ~SecureBytes() { wipe(); }

    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t size() const { return data_.size(); }
    bool empty() const { return data_.empty(); }
    std::span<const std::uint8_t> span() const { return data_; }
    std::span<std::uint8_t> span() { return data_; }

  private:
    void wipe() {
        if (!data_.empty()) OPENSSL_cleanse(data_.data(), data_.size());
    }
    std::vector<std::uint8_t> data_;
};

}  // namespace ostrivan::core
