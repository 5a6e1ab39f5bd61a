// Writes the container test-vector kit into tests/vectors/: for each case a container
// file and, beside it, "<container>.txt" stating the password, the expected outcome
// and what the case shows. Salts and IVs are fixed, so the kit is reproducible.
// Usage: make_vectors OUTPUT_FOLDER

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/crypto/crypto.h"
#include "core/crypto/pbkdf2.h"
#include "tools/gzip_streams.h"

namespace {

using namespace ostrivan::core;
using ostrivan::tools::GzipCompressor;
namespace fs = std::filesystem;

const std::string PASSWORD = "correct horse battery staple";

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string hex(std::span<const std::uint8_t> data) {
    std::string out;
    char buffer[3];
    for (auto b : data) {
        std::snprintf(buffer, sizeof buffer, "%02x", b);
        out += buffer;
    }
    return out;
}

std::string sha256(const std::string& data) {
    std::uint8_t digest[32];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
    return hex({digest, n});
}

std::string gzip(const std::string& data) {
    std::string out;
    GzipCompressor z([&](std::span<const std::uint8_t> p) { out.append(p.begin(), p.end()); });
    z.update(bytes(data));
    z.finish();
    return out;
}

std::string pkcs7(std::string data) {
    const std::size_t pad = 16 - data.size() % 16;
    return data.append(pad, static_cast<char>(pad));
}

std::string meta(const std::string& name, const std::string& compressed = "false") {
    return "{\"version\": \"2.0.0\", \"compressed\": " + compressed +
           ", \"timestamp\": \"2026-12-15T09:30:00.250000\", \"original_name\": \"" + name + "\"}";
}

/// A container whose ciphertext is `padded` (already a whole number of blocks, or not)
/// encrypted without further padding, under a key derived from `password`.
std::string container(const std::string& metadata, const std::string& padded,
                      const std::string& password = PASSWORD) {
    const std::string salt(16, '\x5a'), iv = "0123456789abcdef";
    const SecureBytes key = derive_key(bytes(password), bytes(salt));
    std::string cipher(padded.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), bytes(iv).data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Whole blocks only; a trailing partial block is appended in the clear on purpose
    // (it makes a ciphertext whose length is not a multiple of the block size).
    const std::size_t whole = padded.size() / 16 * 16;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                      bytes(padded).data(), static_cast<int>(whole));
    EVP_CIPHER_CTX_free(ctx);
    cipher.resize(static_cast<std::size_t>(n));
    cipher += padded.substr(whole);
    const Tag tag = compute_hmac(bytes(salt + iv + cipher), key.span());
    std::string length(4, '\0');
    for (int i = 0; i < 4; ++i) length[i] = static_cast<char>(metadata.size() >> (24 - 8 * i));
    return "OSV1" + length + metadata + salt + iv + cipher + std::string(tag.begin(), tag.end());
}

struct Vector {
    std::string file;         // container file name
    std::string data;         // container bytes
    std::string outcome;      // "restored" or "error"
    std::string name_or_msg;  // restored name, or message (prefix when it ends in "- ")
    std::string restored;     // expected restored bytes
    std::string shows;
};

std::vector<Vector> vectors() {
    const std::string hello = "Hello, world!\n";
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 200; ++i) t += "line " + std::to_string(i) + ": the quick brown fox\n";
        return t;
    }();
    const std::string base = container(meta("hello.txt"), pkcs7(hello));
    const std::string big = container(meta("big.bin"), pkcs7(std::string(100, 'b')));
    const std::size_t L = meta("big.bin").size();
    auto flip = [](std::string c, std::size_t at) {
        c[at] = static_cast<char>(c[at] ^ 1);
        return c;
    };
    auto ok = [](std::string file, std::string data, std::string name, std::string plain,
                 std::string shows) { return Vector{file, data, "restored", name, plain, shows}; };
    auto err = [](std::string file, std::string data, std::string message, std::string shows) {
        return Vector{file, data, "error", message, "", shows};
    };
    const std::string auth =
        "Authentication failed - incorrect password or file has been tampered with";
    const std::string incomplete = "File corrupted - incomplete data";
    const std::string short_ = "File too short - not a valid encrypted file";
    const std::string unpad = "Unpadding failed - file may be corrupted";
    const std::string gz = gzip(text);
    return {
        ok("01-plain.enc", base, "hello.txt", hello,
           "a plain container restores under its stored name"),
        ok("02-empty.enc", container(meta("empty.txt"), pkcs7("")), "empty.txt", "",
           "an empty file is one block of padding"),
        ok("03-block.enc", container(meta("block.bin"), pkcs7("0123456789abcdef")), "block.bin",
           "0123456789abcdef", "a payload of one whole block gets a whole block of padding"),
        ok("04-gzip.enc", container(meta("text.txt", "true"), pkcs7(gz)), "text.txt", text,
           "a compressed payload is one gzip member"),
        ok("05-gzip-empty.enc", container(meta("empty.txt", "true"), pkcs7(gzip(""))), "empty.txt",
           "", "an empty file compresses to a 20-byte member"),
        ok("06-gzip-members.enc",
           container(meta("joined.txt", "true"), pkcs7(gzip("first,") + gzip("second"))),
           "joined.txt", "first,second", "gzip members in a row are joined"),
        ok("07-gzip-zero-padded.enc",
           container(meta("text.txt", "true"), pkcs7(gz + std::string(7, '\0'))), "text.txt", text,
           "zero bytes after a member are skipped"),
        ok("08-unicode-name.enc", container(meta("\\u00dcber \\ud83d\\udcc4.txt"), pkcs7(hello)),
           "\xc3\x9c"
           "ber \xf0\x9f\x93\x84.txt",
           hello, "a non-ASCII name stored with \\u escapes and a surrogate pair"),
        ok("09-no-name.enc",
           container("{\"version\": \"2.0.0\", \"compressed\": false}", pkcs7(hello)), "09-no-name",
           hello, "without a stored name the container's name loses its .enc"),
        ok("10-no-name.bin",
           container("{\"version\": \"2.0.0\", \"compressed\": false}", pkcs7(hello)),
           "10-no-name.bin.dec", hello, "without a stored name and without .enc, .dec is appended"),
        ok("11-name-climbs.enc", container(meta("../../escape.txt"), pkcs7(hello)), "escape.txt",
           hello, "a stored name that climbs out keeps only its last component"),
        ok("12-name-absolute.enc", container(meta("/tmp/absolute.txt"), pkcs7(hello)),
           "absolute.txt", hello, "an absolute stored name keeps only its last component"),
        ok("13-name-backslash.enc", container(meta("back\\\\slash.txt"), pkcs7(hello)),
           "back\\slash.txt", hello, "a backslash is part of a file name where / separates paths"),
        err("14-name-dotdot.enc", container(meta(".."), pkcs7(hello)),
            "Invalid stored file name - ", "a stored name of .. is refused"),
        err("15-name-empty.enc", container(meta(""), pkcs7(hello)), "Invalid stored file name - ",
            "an empty stored name is refused"),
        err("16-name-not-string.enc",
            container("{\"compressed\": false, \"original_name\": 42}", pkcs7(hello)),
            "Invalid stored file name - ", "a stored name that is not a string is refused"),
        ok("17-compressed-one.enc", container(meta("text.txt", "1"), pkcs7(gz)), "text.txt", text,
           "compressed 1 counts as true"),
        ok("18-compressed-string.enc", container(meta("text.txt", "\"no\""), pkcs7(gz)), "text.txt",
           text, "a non-empty string counts as true"),
        ok("19-compressed-object.enc", container(meta("text.txt", "{\"a\": 0}"), pkcs7(gz)),
           "text.txt", text, "a non-empty object counts as true"),
        ok("20-compressed-zero.enc", container(meta("hello.txt", "0"), pkcs7(hello)), "hello.txt",
           hello, "compressed 0 counts as false"),
        ok("21-compressed-empty-array.enc", container(meta("hello.txt", "[]"), pkcs7(hello)),
           "hello.txt", hello, "an empty array counts as false"),
        ok("22-compressed-null.enc", container(meta("hello.txt", "null"), pkcs7(hello)),
           "hello.txt", hello, "null counts as false"),
        ok("23-compressed-absent.enc",
           container("{\"original_name\": \"hello.txt\"}", pkcs7(hello)), "hello.txt", hello,
           "an absent compressed member counts as false"),
        ok("24-metadata-any-json.enc",
           container("\n { \"extra\" : [1, {\"x\": null}],\n\t\"original_name\":\"hello.txt\" "
                     ",\"compressed\":false }\n",
                     pkcs7(hello)),
           "hello.txt", hello, "any valid JSON object is read; other members are ignored"),
        err("25-metadata-array.enc", container("[1, 2, 3, 4, 5]", pkcs7(hello)),
            "Invalid metadata - ", "metadata that is not an object fails after decryption"),
        err("26-metadata-broken.enc", container("{\"version\": \"2.0", pkcs7(hello)),
            "Invalid metadata - ", "metadata that is not JSON is reported before authentication"),
        err("27-metadata-not-utf8.enc",
            container("{\"original_name\": \"\xff.txt\"}", pkcs7(hello)), "Invalid metadata - ",
            "metadata that is not UTF-8 is refused"),
        err("53-gzip-zeros-before.enc",
            container(meta("text.txt", "true"), pkcs7(std::string(4, '\0') + gz)),
            "Decompression failed - ",
            "zero bytes are skipped only after a member, not before the first"),
        err("28-gzip-garbage-after.enc", container(meta("text.txt", "true"), pkcs7(gz + "junk")),
            "Decompression failed - ", "anything but zero bytes after a member fails"),
        err("29-gzip-truncated.enc",
            container(meta("text.txt", "true"), pkcs7(gz.substr(0, gz.size() - 9))),
            "Decompression failed - ", "a member cut short fails"),
        err("30-gzip-flag-on-plain.enc", container(meta("hello.txt", "true"), pkcs7(hello)),
            "Decompression failed - ", "compressed true on data that is not gzip fails"),
        err("31-length-9.enc", "OSV1" + std::string("\0\0\0\x09", 4) + std::string(80, '{'),
            "Invalid metadata length - file may be corrupted",
            "a metadata length of 9 is too small"),
        err("32-length-10001.enc", "OSV1" + std::string("\0\0\x27\x11", 4) + std::string(80, '{'),
            "Invalid metadata length - file may be corrupted",
            "a metadata length of 10001 is too large"),
        err("33-too-short.enc", base.substr(0, 59), short_,
            "59 bytes are too few for any container"),
        err("34-bad-magic.enc", "OSV2" + base.substr(4),
            "Invalid file format - not an Ostrivan file", "the magic must be OSV1"),
        err("35-no-ciphertext.enc",
            "OSV1" + base.substr(4, 4) + meta("hello.txt") + std::string(64, '\0'),
            "No encrypted data found", "salt, IV and tag with nothing between"),
        err("36-wrong-password.enc", container(meta("hello.txt"), pkcs7(hello), "another password"),
            auth, "a container made with another password"),
        err("37-flip-salt.enc", flip(big, 8 + L), auth, "a changed salt fails authentication"),
        err("38-flip-iv.enc", flip(big, 8 + L + 16), auth, "a changed IV fails authentication"),
        err("39-flip-ciphertext.enc", flip(big, 8 + L + 32 + 50), auth,
            "a changed ciphertext byte fails authentication"),
        err("40-flip-tag.enc", flip(big, big.size() - 1), auth,
            "a changed tag fails authentication"),
        ok("41-flip-metadata.enc", flip(big, 8 + L - 3), "big.bio", std::string(100, 'b'),
           "the metadata lies outside the tag: a changed name is used"),
        err("42-ciphertext-not-blocks.enc", container(meta("hello.txt"), pkcs7(hello) + "tail"),
            "Decryption failed - ",
            "a ciphertext that is not whole blocks fails after authentication"),
        err("43-padding-zero.enc", container(meta("hello.txt"), hello + std::string(2, '\0')),
            unpad, "a last byte of 0 is no padding"),
        err("44-padding-seventeen.enc",
            container(meta("hello.txt"), hello + std::string(2, '\x11')), unpad,
            "a padding length above 16 is refused"),
        err("45-padding-inconsistent.enc", container(meta("hello.txt"), hello + "\x01\x02"), unpad,
            "padding bytes must all equal its length"),
        err("46-cut-after-magic.enc", big.substr(0, 4), short_, "cut after the magic"),
        err("47-cut-after-length.enc", big.substr(0, 8), short_, "cut after the length"),
        err("48-cut-after-metadata.enc", big.substr(0, 8 + L), incomplete,
            "cut after the metadata"),
        err("49-cut-after-salt.enc", big.substr(0, 8 + L + 16), incomplete, "cut after the salt"),
        err("50-cut-after-iv.enc", big.substr(0, 8 + L + 32), incomplete, "cut after the IV"),
        err("51-cut-before-tag.enc", big.substr(0, big.size() - 32), auth,
            "cut before the tag: the last ciphertext block is read as tag"),
        err("52-cut-last-byte.enc", big.substr(0, big.size() - 1), auth, "the last byte missing"),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path out = argv[1];
    fs::create_directories(out);
    for (const auto& v : vectors()) {
        std::ofstream(out / v.file, std::ios::binary) << v.data;
        std::ofstream text(out / (v.file + ".txt"), std::ios::binary);
        text << "password: " << PASSWORD << "\n";
        text << "outcome: " << v.outcome << "\n";
        if (v.outcome == "restored") {
            text << "name: " << v.name_or_msg << "\nsha256: " << sha256(v.restored) << "\n";
        } else if (v.name_or_msg.ends_with("- ")) {
            text << "message-prefix: " << v.name_or_msg << "\n";
        } else {
            text << "message: " << v.name_or_msg << "\n";
        }
        text << "shows: " << v.shows << "\n";
    }
    return 0;
}
