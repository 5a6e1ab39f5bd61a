#include "fuzz_support.h"

#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "core/base/error.h"
#include "core/base/messages.h"
#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "core/format/metadata.h"
#include "core/ops/decrypt.h"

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

/// What an independent reading of a container whose tag verified decodes to.
std::optional<std::string> expected_plaintext(const std::string& c) {
    std::uint32_t length = 0;
    for (int i = 4; i < 8; ++i) length = (length << 8) | static_cast<std::uint8_t>(c[i]);
    const std::size_t start = 8 + length + 32, end = c.size() - 32;
    std::string plain(end - start + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, fixed_key().data(),
                           reinterpret_cast<const unsigned char*>(c.data() + 8 + length + 16)) &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                          reinterpret_cast<const unsigned char*>(c.data() + start),
                          static_cast<int>(end - start)) &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    plain.resize(static_cast<std::size_t>(n + m));
    const bool compressed =
        core::StoredMetadata::parse(std::string_view(c).substr(8, length)).compressed();
    return compressed ? gunzip_all(plain) : std::optional<std::string>(plain);
}

/// A reason decryption may give for a container: one of its checks' messages (those
/// ending in " - " followed by a reason), or a stored name too long for the folder.
bool known_reason(const std::string& error) {
    namespace msg = core::msg;
    static const std::string known[] = {
        msg::FILE_TOO_SHORT,       msg::invalid_format(),    msg::BAD_METADATA_LENGTH,
        msg::INCOMPLETE_DATA,      msg::INVALID_METADATA,    msg::NO_ENCRYPTED_DATA,
        msg::AUTH_FAILED,          msg::DECRYPTION_FAILED,   msg::BAD_PADDING,
        msg::DECOMPRESSION_FAILED, msg::INVALID_STORED_NAME, core::errno_text(ENAMETOOLONG),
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

    std::vector<core::Report> reports;
    core::FileContext context;
    context.report = [&](const core::Report& report) {
        if (report.percent != 0) violated("report with percent " + std::to_string(report.percent));
        reports.push_back(report);
    };
    const bool ok = core::decrypt_file(context, input.string());

    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path());
    if (!ok) {
        const bool as_expected =
            reports.size() == 1 && reports[0].kind == core::ReportKind::failed &&
            reports[0].file == "c.enc" && known_reason(reports[0].reason) &&
            reports[0].message ==
                core::msg::failed(core::Mode::decrypt, "c.enc", reports[0].reason);
        if (!as_expected) {
            violated("unexpected report: " + (reports.empty() ? "none" : reports[0].message));
        }
        if (left.size() != 1 || left[0] != input) violated("a failed decryption left files");
        return;
    }
    if (!reports.empty()) violated("a successful decryption reported: " + reports[0].message);
    std::optional<fs::path> restored;
    for (const auto& path : left) {
        if (path != input || left.size() == 1) restored = path;
    }
    if (!restored || left.size() > 2) violated("unexpected files after success");
    if (std::optional<std::string> expected = expected_plaintext(container);
        !expected || slurp(*restored) != *expected) {
        violated("restored bytes differ from an independent decoding");
    }
}

}  // namespace ostrivan::fuzz
