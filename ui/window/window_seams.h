#pragma once
// What tests and tools steer in a window, given to it whole when it is made. The program
// makes its window with the defaults; nothing changes them afterwards.

#include "core/base/clock.h"
#include "ui/base/background.h"
#include "ui/run/run_controller.h"
#include "ui/selection/file_dialog.h"

namespace ostrivan {

struct WindowSeams {
    /// Times the progress text, the spoken file names, the length of a run and the 30 s a
    /// copied password stays on the clipboard.
    core::MillisecondClock clock = core::steady_milliseconds;
    /// Answers "Select Files" and "Select Folder".
    Chooser choose_paths = show_file_dialog;
    /// The runs' seams.
    RunSeams run;
    /// Around each look at the disk, on its own thread (Background): a test holds the
    /// looks there, as a slow disk would, to see the window answer meanwhile.
    Background::Around around_disk_look;
};

}  // namespace ostrivan
