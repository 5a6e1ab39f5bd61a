#pragma once
// The desktop start-up, run when "--cli" is absent.

namespace ostrivan {

/// Starts the desktop interface; returns the exit status of its event loop.
int run_desktop(int argc, char** argv);

}  // namespace ostrivan
