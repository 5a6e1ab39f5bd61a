#pragma once
// The container's fixed layout: header codec and the checks on a container's frame.
//
//   offset 0      4 bytes   magic "OSV1"
//   offset 4      4 bytes   metadata length L, big-endian
//   offset 8      L bytes   metadata record (JSON, ASCII)
//   offset 8+L    16 bytes  salt
//   offset 24+L   16 bytes  IV
//   offset 40+L   ...       AES-256-CBC ciphertext of the PKCS#7-padded payload
//   last 32 bytes           HMAC-SHA256 over salt, IV and ciphertext

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"

namespace ostrivan::core {

inline constexpr std::string_view MAGIC = "OSV1";
/// Magic and metadata length: the bytes before the metadata.
inline constexpr std::uint64_t HEADER_SIZE = 8;
/// Salt, IV and tag: the fixed bytes around the ciphertext.
inline constexpr std::uint64_t FIXED_FIELDS_SIZE = SALT_SIZE + IV_SIZE + TAG_SIZE;
inline constexpr std::uint64_t MIN_CONTAINER_SIZE = 60;
inline constexpr std::uint32_t MIN_METADATA_LENGTH = 10;
inline constexpr std::uint32_t MAX_METADATA_LENGTH = 10000;
inline constexpr std::string_view CONTAINER_SUFFIX = ".enc";
inline constexpr std::string_view RESTORED_SUFFIX = ".dec";

/// Magic, big-endian length and the metadata bytes: everything before the salt.
[[nodiscard]] std::string encode_header(std::string_view metadata);

/// Where each field of a container of a given size lies.
struct ContainerLayout {
    std::uint64_t file_size = 0;
    std::uint32_t metadata_length = 0;
    std::uint64_t metadata_offset() const { return HEADER_SIZE; }
    std::uint64_t salt_offset() const { return HEADER_SIZE + std::uint64_t{metadata_length}; }
    std::uint64_t iv_offset() const { return salt_offset() + SALT_SIZE; }
    std::uint64_t ciphertext_offset() const { return iv_offset() + IV_SIZE; }
    std::uint64_t ciphertext_size() const { return tag_offset() - ciphertext_offset(); }
    std::uint64_t tag_offset() const { return file_size - TAG_SIZE; }
};

/// Checks the container's size, magic and metadata length, in that order, from the
/// file size and its first eight bytes (whatever of them exist). Throws CoreError
/// with the message of the first check that fails.
[[nodiscard]] ContainerLayout check_frame(std::uint64_t file_size,
                                          std::span<const std::uint8_t> first_bytes);

}  // namespace ostrivan::core
