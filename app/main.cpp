// Program entry: "--cli" anywhere among the arguments selects the console mode;
// otherwise the desktop interface starts.

#include <signal.h>

#include <cstring>
#include <exception>
#include <vector>

#include "app/cli.h"
#include "app/desktop.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    // A file that grows past the size limit (ulimit -f) fails its write with EFBIG, which
    // fails that file alone and removes its output, instead of ending the whole run.
    ::signal(SIGXFSZ, SIG_IGN);
    try {
        // Nothing runs before the console's parsing, which wipes the password from the
        // process's argument memory: no library is set up until it is done.
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--cli") != 0) continue;
            // The remaining arguments keep pointing into the process's own argument
            // memory, so the password can be wiped there.
            std::vector<char*> rest(argv + 1, argv + argc);
            rest.erase(rest.begin() + (i - 1));
            return ostrivan::run_cli(static_cast<int>(rest.size()), rest.data());
        }
        return ostrivan::run_desktop(argc, argv);
    } catch (...) {
        // A failure once running is not a failure to start: it ends the process as
        // before.
        if (ostrivan::start_up_is_done()) throw;
        return ostrivan::cannot_start(std::current_exception());
    }
}
