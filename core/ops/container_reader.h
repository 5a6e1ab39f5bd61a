#pragma once
// The reader of one container: the order of decryption's checks, written once, for
// restoring the payload and for verifying it without writing.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/mode.h"
#include "core/crypto/chunk_prints.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/crypto/secure_bytes.h"
#include "core/format/container.h"
#include "core/format/metadata.h"
#include "core/io/file_io.h"
#include "core/ops/ciphertext_source.h"
#include "core/ops/file_context.h"
#include "core/ops/plaintext_sink.h"

namespace ostrivan::core {

/// Owns the open container and its key. The checks come in this order, and each throws
/// its message: the frame, the fields before the ciphertext and the metadata record
/// (when the reader is made); then the padding of the last block alone, so that a wrong
/// password (which fails it about 255 times in 256) reads for the tag's message without
/// writing anything; then the tag, computed while the payload is read once; then the
/// payload's own checks (the padding, and for a compressed payload every gzip member's);
/// then what the record says of the payload (a record that is no object, a stored name
/// that cannot be used). A reader does one of `verify` and `restore`, once.
class ContainerReader {
  public:
    /// Opens the container, makes the checks up to the metadata and gets the key: from
    /// the context's key source when it prepared one from this salt, else derived now.
    /// The container is locked for `mode`'s turn: exclusively when a decryption will
    /// securely delete it.
    ContainerReader(const FileContext& context, const FileLocation& file, Mode mode);
    ContainerReader(const ContainerReader&) = delete;
    ContainerReader& operator=(const ContainerReader&) = delete;
    ~ContainerReader();

    /// Makes every check, reading the ciphertext once and writing nothing (a compressed
    /// payload is inflated into nothing).
    void verify();

    /// Makes every check while the payload is restored into an output in the
    /// container's folder, and returns that output, complete but not yet published.
    /// The output has no name while the ciphertext is read and decrypted. Where it can
    /// only be written under a hidden name, the ciphertext is read twice: first for the
    /// tag, writing nothing, while each chunk's keyed fingerprint is kept; then again,
    /// and each chunk is decrypted and written only once its fingerprint matched, so
    /// that only plaintext whose ciphertext was authenticated is ever written there. A
    /// chunk that differs fails the file with "{name} was changed while it was read".
    [[nodiscard]] std::unique_ptr<AtomicOutput> restore();

    /// The container as it was opened, before anything was read.
    [[nodiscard]] const struct stat& opened() const { return opened_; }

  private:
    /// What one read of the ciphertext does with each chunk, besides reading it.
    struct Plan {
        HmacStream* tag = nullptr;      // computes the tag over it
        ChunkPrints* record = nullptr;  // keeps its fingerprint
        ChunkPrints* check = nullptr;   // lets its plaintext on only when its fingerprint matches
        PlaintextSink* sink = nullptr;  // decrypts it into the sink
    };

    /// Whether a read for the tag also checks the padding of the last block.
    enum class Padding { check, unchecked };
    /// Whether the container's name must still lead to the file read, at the same size.
    enum class Sameness { checked, unchecked };

    [[nodiscard]] bool last_block_unpads();
    void tag_read(ProgressShare share, ChunkPrints* prints, Padding padding, Sameness sameness);
    void restore_read(AtomicOutput& out, HmacStream* tag, ChunkPrints* prints, ProgressShare share);
    void read(CiphertextSource& source, const Plan& plan, ProgressShare share);
    void authenticate(const CiphertextSource& source, HmacStream* tag, Sameness sameness);
    /// The name the restored file is meant to get, for messages before it is checked.
    [[nodiscard]] std::string intended_name() const;
    void check_record();
    [[nodiscard]] bool still_same() const;
    [[nodiscard]] HmacStream container_mac() const;
    [[nodiscard]] std::size_t inflating_chunk() const;

    const FileContext& context_;
    const FileLocation& file_;
    Fd fd_;
    struct stat opened_ {};
    ContainerLayout layout_;
    StoredMetadata metadata_;
    bool compressed_ = false;
    std::uint8_t salt_[SALT_SIZE] = {};
    std::uint8_t iv_[IV_SIZE] = {};
    Tag stored_tag_{};
    std::size_t chunk_ = 0;  // whole blocks; less than the usual chunk for a small container
    SecureBytes key_;
};

}  // namespace ostrivan::core
