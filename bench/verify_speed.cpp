// Verification against decryption of the same container, in one process: RUNS pairs,
// each a decryption and then a verification, both with the key derived as a lone
// operation does. The restored file (the container's name without ".enc") is removed
// before each decryption, outside the clock, and left in place after the last.
//
// Usage: verify_speed CONTAINER PASSWORD [RUNS]
// Prints "<verify median s> <decrypt median s> <median of the pairs' ratios verify /
// decrypt> <lowest ratio> <highest ratio>".

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/messages.h"
#include "core/io/file_io.h"
#include "core/ops/decrypt.h"
#include "core/ops/file_context.h"
#include "core/ops/verify.h"

namespace {

using namespace ostrivan::core;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Seconds `work` took; exits when it failed.
template <typename Work>
double timed(const char* what, Work work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CONTAINER PASSWORD [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string password = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    FileContext context;
    context.password = {reinterpret_cast<const std::uint8_t*>(password.data()), password.size()};
    std::string failure;
    context.report = [&failure](const RunEvent& event) {
        if (const auto line = progress_line(event)) failure = line->message;
    };
    const FileLocation container = FileLocation::of_path(path);

    if (!path.ends_with(".enc")) {
        std::fprintf(stderr, "%s: not a name ending in .enc\n", path.c_str());
        return 2;
    }
    const std::string restored = path.substr(0, path.size() - 4);
    std::vector<double> verifying, decrypting, ratios;
    for (int i = 0; i < runs; ++i) {
        // Replacing the last run's output would add the freeing of that file to the figure.
        if (::unlink(restored.c_str()) != 0 && errno != ENOENT) {
            std::perror(restored.c_str());
            return 1;
        }
        const double d = timed("decryption", [&] { return decrypt_file(context, container); });
        const double v = timed("verification", [&] { return verify_file(context, container); });
        decrypting.push_back(d);
        verifying.push_back(v);
        ratios.push_back(v / d);
    }
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    std::printf("%.3f %.3f %.2f %.2f %.2f\n", median(verifying), median(decrypting), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
