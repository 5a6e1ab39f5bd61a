#include "fuzz_support.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/format/metadata.h"
#include "core/ops/decrypt.h"
#include "core/ops/verify.h"

namespace ostrivan::fuzz {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void violated(const std::string& what) {
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::abort();
}

const fs::path& work_folder() {
    static const fs::path folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path path = base / ("ostrivan-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] { fs::remove_all(work_folder()); });
        return path;
    }();
    return folder;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Decodes gzip members as a plain reader would; nothing when the data is not exactly
/// members separated (and followed) by zero bytes.
std::optional<std::string> gunzip_all(const std::string& data) {
    std::string out;
    std::size_t pos = 0;
    bool after_member = false;
    while (pos < data.size()) {
        if (data[pos] == 0 && after_member) {
            ++pos;
            continue;
        }
        z_stream z{};
        if (inflateInit2(&z, 31) != Z_OK) return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
        z.avail_in = static_cast<uInt>(data.size() - pos);
        int rc = Z_OK;
        char buffer[65536];
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        }
        pos = data.size() - z.avail_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END) return std::nullopt;
        after_member = true;
    }
    return out;
}

/// What a container restores: the file's name in the container's folder and its bytes.
struct Decoded {
    std::string name;
    std::string content;
};

std::uint32_t big_endian(const std::string& c, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(c[i]);
    return value;
}

/// An independent reading of container `c`, named "c.enc", under the fixed key and with
/// every check of the format: what it restores, or nothing when it must be rejected.
/// Only the reading of the metadata record is the program's own; the frame, the tag,
/// the cipher, the padding and gzip are read here with plain OpenSSL and zlib.
std::optional<Decoded> independent_decoding(const std::string& c, std::size_t name_max) {
    if (c.size() < 8 || c.compare(0, 4, "OSV1") != 0) return std::nullopt;
    const std::size_t length = big_endian(c, 4);
    if (length < 10 || length > 10000 || c.size() < 8 + length + 64) return std::nullopt;
    std::optional<core::StoredMetadata> record;
    try {
        record = core::StoredMetadata::parse(std::string_view(c).substr(8, length));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::size_t salt = 8 + length, iv = salt + 16, start = iv + 16, end = c.size() - 32;
    if (start == end) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.data());
    unsigned char tag[EVP_MAX_MD_SIZE];
    std::size_t tag_size = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, fixed_key().data(),
                  fixed_key().size(), bytes + salt, end - salt, tag, sizeof tag,
                  &tag_size) == nullptr ||
        tag_size != 32 || CRYPTO_memcmp(tag, bytes + end, 32) != 0) {
        return std::nullopt;
    }
    if ((end - start) % 16 != 0) return std::nullopt;
    std::string plain(end - start + 16, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    const bool unpadded =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, fixed_key().data(), bytes + iv) &&
        EVP_DecryptUpdate(ctx, out, &n, bytes + start, static_cast<int>(end - start)) &&
        EVP_DecryptFinal_ex(ctx, out + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    if (!unpadded) return std::nullopt;
    plain.resize(static_cast<std::size_t>(n + m));
    try {
        std::optional<std::string> content =
            record->compressed() ? gunzip_all(plain) : std::optional<std::string>(plain);
        std::string name = record->file_name().value_or("c");
        if (!content || name.size() > name_max) return std::nullopt;
        return Decoded{std::move(name), std::move(*content)};
    } catch (const std::exception&) {  // no object, or a stored name that cannot be used
        return std::nullopt;
    }
}

/// A reason decryption may give for a container: one of its checks' messages (those
/// ending in " - " followed by a reason; a stored name too long for the folder among
/// them).
bool known_reason(const std::string& error) {
    namespace msg = core::msg;
    static const std::string known[] = {
        msg::FILE_TOO_SHORT,       msg::invalid_format(),    msg::BAD_METADATA_LENGTH,
        msg::INCOMPLETE_DATA,      msg::INVALID_METADATA,    msg::NO_ENCRYPTED_DATA,
        msg::AUTH_FAILED,          msg::DECRYPTION_FAILED,   msg::BAD_PADDING,
        msg::DECOMPRESSION_FAILED, msg::INVALID_STORED_NAME,
    };
    for (const std::string& message : known) {
        if (error.rfind(message, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::span<const std::uint8_t> fixed_key() {
    static const core::SecureBytes key = core::derive_key({}, {});
    return key.span();
}

std::string with_valid_tag(std::string c) {
    if (c.size() < 72) return c;
    std::uint32_t length = 0;
    for (int i = 4; i < 8; ++i) length = (length << 8) | static_cast<std::uint8_t>(c[i]);
    if (length < 10 || length > 10000 || c.size() < 8 + std::size_t{length} + 64) return c;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.data());
    core::Tag tag =
        core::compute_hmac({bytes + 8 + length, c.size() - 32 - 8 - length}, fixed_key());
    std::copy(tag.begin(), tag.end(), c.end() - 32);
    return c;
}

void check_decryption(const std::string& container) {
    const fs::path& folder = work_folder();
    fs::create_directories(folder);  // in case a cleanup elsewhere removed it
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    const fs::path input = folder / "c.enc";
    std::ofstream(input, std::ios::binary)
        .write(container.data(), static_cast<std::streamsize>(container.size()));

    std::vector<core::RunEvent> reports;
    std::vector<std::string> lines;
    core::FileContext context;
    context.report = [&](const core::RunEvent& event) {
        const auto line = core::progress_line(event);
        if (line && line->percent != 0) {
            violated("report with percent " + std::to_string(line->percent));
        }
        reports.push_back(event);
        lines.push_back(line ? line->message : "<no line>");
    };
    // Verification first: it writes nothing, and agrees with the decryption that follows.
    const bool verified = core::verify_file(context, core::FileLocation::of_path(input.string()));
    if (std::distance(fs::directory_iterator(folder), fs::directory_iterator()) != 1) {
        violated("verification wrote into the folder");
    }
    const std::vector<core::RunEvent> verifying = std::move(reports);
    const std::vector<std::string> verifying_lines = std::move(lines);
    reports.clear();
    lines.clear();
    const bool ok = core::decrypt_file(context, core::FileLocation::of_path(input.string()));
    if (!verified) {
        const bool same =
            verifying.size() == 1 && !ok && reports.size() == 1 &&
            verifying[0].reason == reports[0].reason &&
            verifying_lines[0] == core::msg::failed(core::Mode::verify, "c.enc", reports[0].reason);
        if (!same) violated("verification failed otherwise than decryption");
    } else if (!verifying.empty() || !ok) {
        // Verification checks the output's name as decryption does before writing it.
        violated("a container that verified did not decrypt");
    }

    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::optional<Decoded> expected =
        independent_decoding(container, name_max > 0 ? static_cast<std::size_t>(name_max) : 255);
    if (!ok) {
        const bool as_expected =
            reports.size() == 1 && reports[0].kind == core::EventKind::file_failed &&
            reports[0].name == "c.enc" && known_reason(reports[0].reason) &&
            lines[0] == core::msg::failed(core::Mode::decrypt, "c.enc", reports[0].reason);
        if (!as_expected) {
            violated("unexpected report: " + (reports.empty() ? "none" : lines[0]));
        }
        if (left.size() != 1 || left[0] != input) violated("a failed decryption left files");
        if (expected) violated("rejected a container that an independent decoding restores");
        return;
    }
    if (!reports.empty()) violated("a successful decryption reported: " + lines[0]);
    std::optional<fs::path> restored;
    for (const auto& path : left) {
        if (path != input || left.size() == 1) restored = path;
    }
    if (!restored || left.size() > 2) violated("unexpected files after success");
    if (!expected) violated("restored a container that an independent decoding rejects");
    if (*restored != folder / expected->name) violated("restored under another name");
    if (slurp(*restored) != expected->content) {
        violated("restored bytes differ from an independent decoding");
    }
}

}  // namespace ostrivan::fuzz
