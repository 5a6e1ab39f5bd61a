#include "core/base/run_events.h"

namespace ostrivan::core {

bool RunOutcome::success() const {
    return worked_through_list && !stopped && !run_error && begun > 0 && failed == 0 &&
           empty_paths.empty() && unread_folders.empty() && skipped_folders.empty() &&
           not_shredded.empty();
}

bool RunOutcome::password_likely_wrong() const {
    // A tampered file among files restored is a tampered file, not a wrong password.
    return begun > 0 && succeeded == 0 && authentication_failures == begun;
}

}  // namespace ostrivan::core
