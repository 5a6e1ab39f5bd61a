#include "app/desktop.h"

#include <cstdio>

#include "app/cli.h"

namespace ostrivan {

int run_desktop(int /*argc*/, char** /*argv*/) {
    // The desktop window is not built yet: show how to use the console mode.
    char help[] = "--help";
    char* args[] = {help};
    run_cli(1, args);
    return 0;
}

}  // namespace ostrivan
