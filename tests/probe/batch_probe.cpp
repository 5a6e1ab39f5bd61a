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

#include "core/base/messages.h"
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

    namespace core = ostrivan::core;
    const auto mode = mode_name == "decrypt" ? core::Mode::decrypt : core::Mode::encrypt;
    const core::RunRequest request{
        paths, mode, {}, {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()}};
    core::RunControl control;
    control.pause = [] {};
    const core::RunOutcome done = core::run_batch(
        request,
        [](const core::RunEvent& event) {
            if (const auto line = core::progress_line(event)) {
                std::printf("[%d%%] %s\n", line->percent, line->message.c_str());
            }
        },
        control);
    std::printf("%s\n", core::completion_text(done).c_str());
    return done.worked_through_list ? 0 : 1;
}
