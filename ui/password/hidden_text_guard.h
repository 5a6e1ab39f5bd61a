#pragma once
// A line edit that hides its text (a password field) still tells assistive technology
// what is typed into it: Qt's accessibility events for an inserted, removed or replaced
// text carry the characters themselves, and a screen reader speaks them. The guard
// stands between those events and the platform and puts the mask character in place of
// every character of a hidden field; a field shown in clear tells its text as before.

class QLineEdit;

namespace ostrivan {

/// Puts the guard in front of whatever handles accessibility updates now (the platform,
/// or a handler installed before). Calling it again puts it in front again.
void guard_hidden_text();

/// Tells assistive technology that `field` was hidden or shown. Its role there ("password
/// text" or "text") follows its echo mode, but Qt sends no event when that changes, and a
/// screen reader that keeps the role it read before speaks the next key typed into a
/// field hidden again. The field is announced anew, with its role and states as they are.
void tell_echo_mode_changed(QLineEdit* field);

}  // namespace ostrivan
