#pragma once
// The OK and Cancel row of the window's own dialogs, with the mnemonics the rest of the
// window has.

#include <QDialogButtonBox>

class QDialog;

namespace ostrivan {

/// OK (accepts `dialog`) and Cancel (rejects it), "&OK" and "&Cancel"; the caller adds
/// the row to its layout.
[[nodiscard]] QDialogButtonBox* ok_cancel_buttons(QDialog& dialog);

}  // namespace ostrivan
