// Runs one batch over the paths listed in a file, one a line, without the job's pause
// between files, and prints every report, one a line, then the completion report. The
// scale tests run it under a limit on descriptors and measure its memory: a run over a
// hundred thousand files through the program itself would spend half an hour pausing.
//
// usage: batch_probe encrypt|decrypt PASSWORD LIST

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/batch/batch.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: batch_probe encrypt|decrypt PASSWORD LIST\n", stderr);
        return 2;
    }
    const std::string mode_name = argv[1];
    const std::string password = argv[2];
    std::vector<std::string> paths;
    std::ifstream list(argv[3]);
    for (std::string line; std::getline(list, line);) paths.push_back(line);

    ostrivan::core::FileContext context;
    context.password = {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()};
    context.report = [](const ostrivan::core::Report& report) {
        std::printf("[%d%%] %s\n", report.percent, report.message.c_str());
    };
    const auto mode =
        mode_name == "decrypt" ? ostrivan::core::Mode::decrypt : ostrivan::core::Mode::encrypt;
    const auto done = ostrivan::core::run_batch(context, paths, mode, {});
    std::printf("%s\n", done.message.c_str());
    return done.success ? 0 : 1;
}
