// The program killed (SIGKILL) midway through a large encryption and a large
// decryption: the input stays intact, the final name holds nothing or its old file,
// and nothing is left behind, as the partial output never had a name.

#include <chrono>
#include <thread>

#include "fault_support.h"
#include "program_support.h"

namespace ostrivan::testing {
namespace {

constexpr std::size_t LARGE = std::size_t{256} << 20;
constexpr std::uintmax_t WRITTEN_BEFORE_KILL = 8u << 20;

/// Waits until the program holds open an output file in `folder` (named or not) that
/// holds at least `bytes`; false when the program ended first or a minute went by.
bool wait_for_output(Program& program, const fs::path& folder, const std::string& input,
                     std::uintmax_t bytes) {
    const fs::path fds = fs::path("/proc") / std::to_string(program.pid()) / "fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fds, ec)) {
            std::error_code link_ec;
            const std::string target = fs::read_symlink(entry.path(), link_ec).string();
            if (link_ec || target.rfind(folder.string() + "/", 0) != 0 || target == input) {
                continue;
            }
            if (fs::file_size(entry.path(), link_ec) >= bytes && !link_ec) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct KillCase {
    bool decrypt;
    bool old_file;  // whether a file stands under the final name beforehand
};

TEST(Killed, MidwayRunLeavesInputAndFinalNameIntact) {
    TempDir dir;
    const fs::path enc = dir.path() / "e", dec = dir.path() / "d";
    fs::create_directories(enc);
    fs::create_directories(dec);
    write_pattern_file((enc / "big.bin").string(), LARGE);
    const std::string plain_print = file_fingerprint((enc / "big.bin").string());
    Recorder maker;
    ASSERT_TRUE(encrypt_path(maker.context, (enc / "big.bin").string()));
    fs::rename(enc / "big.bin.enc", dec / "big.bin.enc");
    const std::string container_print = file_fingerprint((dec / "big.bin.enc").string());

    // One run has nothing under its final name, the other an old file there.
    for (const KillCase c : {KillCase{false, false}, KillCase{true, true}}) {
        SCOPED_TRACE(std::string(c.decrypt ? "decrypting" : "encrypting") +
                     (c.old_file ? " over an old file" : ""));
        const fs::path folder = c.decrypt ? dec : enc;
        const std::string input = (folder / (c.decrypt ? "big.bin.enc" : "big.bin")).string();
        const std::string final_name = (folder / (c.decrypt ? "big.bin" : "big.bin.enc")).string();
        if (c.old_file) write_file(final_name, "the complete old file");

        std::vector<std::string> args{"--cli", "-p", PASSWORD, input};
        if (c.decrypt) args.insert(args.begin() + 1, "-d");
        Program program(args);
        ASSERT_TRUE(wait_for_output(program, folder, input, WRITTEN_BEFORE_KILL))
            << "no output grew before the run ended";
        EXPECT_NE(program.out().find("Processing big.bin"), std::string::npos);
        program.kill_now();
        EXPECT_EQ(program.finish().status, 128 + SIGKILL);

        EXPECT_EQ(file_fingerprint(input), c.decrypt ? container_print : plain_print);
        if (c.old_file) {
            EXPECT_EQ(read_file(final_name), "the complete old file");
        } else {
            EXPECT_FALSE(fs::exists(final_name));
        }
        // The partial output was never given a name: nothing is left behind.
        EXPECT_EQ(temporaries(folder), std::vector<std::string>{});
        std::error_code ec;
        fs::remove(final_name, ec);
    }
}

}  // namespace
}  // namespace ostrivan::testing
