#pragma once
// Shared fixtures of the fault tests: a recording file context, folder snapshots that
// show what a run changed, and checks on outputs and leftover temporary files.

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/core_support.h"
#include "core/ops/decrypt.h"
#include "core/ops/encrypt.h"

namespace ostrivan::testing {

inline const std::string PASSWORD = STRONG_PASSWORD;

/// `text` with "{W}" standing for the folder `w`, as messages name it.
inline std::string in_folder(std::string text, const fs::path& w) {
    for (std::size_t at; (at = text.find("{W}")) != std::string::npos;) {
        text.replace(at, 3, w.string());
    }
    return text;
}

/// A recording file context under PASSWORD.
struct Recorder : RecordingContext {
    explicit Recorder(core::JobOptions options = {}) : RecordingContext(PASSWORD, options) {}
};

/// Size and CRC-32 of a large file: enough to tell whether it changed, and much
/// cheaper than a cryptographic hash.
inline std::string file_fingerprint(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    uLong crc = crc32(0, nullptr, 0);
    std::uintmax_t size = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()),
                    static_cast<uInt>(in.gcount()));
        size += static_cast<std::uintmax_t>(in.gcount());
    }
    return std::to_string(size) + " bytes, crc32 " + std::to_string(crc);
}

/// A file's bytes when short, else its size and hash, so that a failed comparison
/// prints something readable.
inline std::string contents(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return "<no file>";
    if (size <= 256) return read_file(path);
    return std::string("<")
        .append(std::to_string(size))
        .append(" bytes, sha256 ")
        .append(file_sha256(path))
        .append(">");
}

/// Every entry below a folder (relative path -> what it is: a file's hash, a link's
/// target, "folder" or "other"), without following links.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const fs::path& root) {
    Snapshot shot;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(root).string();
        const auto type = it->symlink_status().type();
        if (type == fs::file_type::symlink) {
            shot[rel] = "link to " + fs::read_symlink(it->path()).string();
        } else if (type == fs::file_type::regular) {
            shot[rel] = file_sha256(it->path().string());
        } else {
            shot[rel] = type == fs::file_type::directory ? "folder" : "other";
        }
    }
    return shot;
}

/// Names of the temporary files below `root`, whatever their form; a finished or
/// failed run must leave none.
inline std::vector<std::string> temporaries(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& [rel, what] : snapshot(root)) {
        if (fs::path(rel).filename().string().rfind(".ostrivan-", 0) == 0) found.push_back(rel);
    }
    return found;
}

/// The bytes `container` decrypts to under PASSWORD, decrypted in a scratch folder so
/// that nothing beside the container changes; "<failed: ...>" when it does not.
inline std::string decrypted_bytes(const std::string& container) {
    TempDir scratch;
    const std::string copy = scratch / "c.enc";
    fs::copy_file(container, copy);
    Recorder rec;
    if (!decrypt_path(rec.context, copy)) {
        return "<failed: " + (rec.reports.empty() ? "" : rec.reports[0].second) + ">";
    }
    fs::remove(copy);
    const auto names = list_names(scratch.path());
    if (names.size() != 1) return "<failed: not one output>";
    return read_file(scratch / names[0]);
}

/// What one entry must hold after the run: a file's text, a container of a text
/// (checked by decrypting it), or nothing at all.
struct Expect {
    std::string rel;
    enum { text, container_of, gone } kind;
    std::string value;
};

/// Compares the folder with its state before the run, changed only by `edits`.
inline void expect_changes(const fs::path& root, Snapshot before,
                           const std::vector<Expect>& edits) {
    Snapshot after = snapshot(root);
    for (const auto& e : edits) {
        SCOPED_TRACE(e.rel);
        const std::string path = (root / e.rel).string();
        if (e.kind == Expect::gone) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        } else {
            EXPECT_EQ(e.kind == Expect::text ? contents(path) : decrypted_bytes(path), e.value);
        }
        before.erase(e.rel);
        after.erase(e.rel);
    }
    EXPECT_EQ(after, before) << "nothing else may change, and no temporary file may remain";
}

/// Replaces a container's metadata record, which the tag does not cover.
inline void set_metadata(const std::string& path, const std::string& metadata) {
    const std::string c = read_file(path);
    std::uint32_t length = 0;
    for (int i = 4; i < 8; ++i) length = length << 8 | static_cast<std::uint8_t>(c[i]);
    std::string out = c.substr(0, 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(metadata.size() >> shift & 0xFF);
    }
    write_file(path, out + metadata + c.substr(8 + length));
}

/// Inverts the byte `from_end` bytes before the end of the file (1: the last byte).
/// The file is changed in place: same inode, same size.
inline void flip_byte(const std::string& path, std::size_t from_end) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(-static_cast<std::streamoff>(from_end), std::ios::end);
    const char byte = static_cast<char>(file.get());
    file.seekp(-static_cast<std::streamoff>(from_end), std::ios::end);
    file.put(static_cast<char>(~byte));
}

/// Writes `size` pattern bytes to `path` in pieces, so that large files need no
/// buffer of their size.
inline void write_pattern_file(const std::string& path, std::size_t size, std::uint32_t seed = 3) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string piece = pattern_bytes(1 << 20, seed);
    for (std::size_t done = 0; done < size; done += piece.size()) {
        out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
    }
}

}  // namespace ostrivan::testing
