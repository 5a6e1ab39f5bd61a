// Writes the seed corpus of the mutation fuzzer: containers made by the program (with
// the fuzzing build's fixed key), with and without compression, small and multi-block,
// and large enough that decryption crosses the seams between its chunks: more than one
// chunk of ciphertext (1 MiB uncompressed, 256 KiB compressed), and compressed chunks that
// inflate to more than their output buffer.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/messages.h"
#include "core/ops/encrypt.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) return 2;
    const fs::path out = argv[1];
    const fs::path work = fs::temp_directory_path() / "ostrivan-seeds";
    fs::create_directories(out);
    fs::create_directories(work);
    struct Seed {
        const char* name;
        std::string data;
        bool compress;
    };
    auto text_of = [](std::size_t size) {
        std::string text;
        for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + " of text\n";
        return text;
    };
    auto noise_of = [](std::size_t size) {
        std::string noise;
        for (unsigned x = 1; noise.size() < size;)
            noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
        return noise;
    };
    const std::string text = text_of(5000), noise = noise_of(3000);
    const Seed seeds[] = {{"empty", "", false},
                          {"empty-gz", "", true},
                          {"short.txt", "hello, world\n", false},
                          {"text.txt", text, false},
                          {"text-gz.txt", text, true},
                          {"noise.bin", noise, false},
                          {"noise-gz.bin", noise, true},
                          {"noise-large.bin", noise_of((1 << 20) + 4096), false},
                          {"noise-large-gz.bin", noise_of(300 << 10), true},
                          {"text-large-gz.txt", text_of(3 << 20), true}};
    ostrivan::core::FileContext context;
    context.report = [](const ostrivan::core::RunEvent& event) {
        if (const auto line = ostrivan::core::progress_line(event)) {
            std::fprintf(stderr, "%s\n", line->message.c_str());
        }
    };
    for (const auto& seed : seeds) {
        const fs::path input = work / seed.name;
        std::ofstream(input, std::ios::binary) << seed.data;
        context.options.compress = seed.compress;
        if (!ostrivan::core::encrypt_file(context,
                                          ostrivan::core::FileLocation::of_path(input.string()))) {
            return 1;
        }
        fs::rename(input.string() + ".enc", out / (std::string(seed.name) + ".enc"));
    }
    fs::remove_all(work);
    return 0;
}
