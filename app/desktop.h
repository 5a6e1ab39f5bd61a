#pragma once
// The desktop start-up, run when "--cli" is absent.

class QObject;

namespace ostrivan {

class StopSignals;

/// Starts the desktop interface; returns the exit status of its event loop. Without a
/// display, or asked for help, it points at the console mode instead and returns 1.
int run_desktop(int argc, char** argv);

/// Once a stop signal is caught (`signals` must outlive the event loop): stops every
/// job that is a child of `window`, waits for their threads, and ends the process by
/// that signal. The file each job had in hand is abandoned, its input untouched.
void end_runs_on_stop_signal(QObject& window, const StopSignals& signals);

}  // namespace ostrivan
