// Writes the seed corpus of the mutation fuzzer: containers made by the program (with
// the fuzzing build's fixed key), with and without compression, small and multi-block.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += "line " + std::to_string(i) + " of text\n";
    std::string noise;
    for (unsigned i = 0, x = 1; i < 3000; ++i)
        noise += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    const Seed seeds[] = {{"empty", "", false},
                          {"empty-gz", "", true},
                          {"short.txt", "hello, world\n", false},
                          {"text.txt", text, false},
                          {"text-gz.txt", text, true},
                          {"noise.bin", noise, false},
                          {"noise-gz.bin", noise, true}};
    ostrivan::core::FileContext context;
    context.report = [](const ostrivan::core::Report& report) {
        std::fprintf(stderr, "%s\n", report.message.c_str());
    };
    for (const auto& seed : seeds) {
        const fs::path input = work / seed.name;
        std::ofstream(input, std::ios::binary) << seed.data;
        context.options.compress = seed.compress;
        if (!ostrivan::core::encrypt_file(context, input.string())) return 1;
        fs::rename(input.string() + ".enc", out / (std::string(seed.name) + ".enc"));
    }
    fs::remove_all(work);
    return 0;
}
