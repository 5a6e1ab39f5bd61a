#pragma once
// A line edit that hides its text (a password field) still tells assistive technology
// what is typed into it: Qt's accessibility events for an inserted, removed or replaced
// text carry the characters themselves, and a screen reader speaks them. The guard
// stands between those events and the platform and puts the mask character in place of
// every character of a hidden field; a field shown in clear tells its text as before.

namespace ostrivan {

/// Puts the guard in front of whatever handles accessibility updates now (the platform,
/// or a handler installed before). Calling it again puts it in front again.
void guard_hidden_text();

}  // namespace ostrivan
