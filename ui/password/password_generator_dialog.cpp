#include "ui/password/password_generator_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/crypto/crypto.h"
#include "ui/base/dialog_buttons.h"
#include "ui/base/message_box.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/password_field.h"
#include "ui/password/password_strength.h"

namespace ostrivan {
namespace {

/// A uniformly drawn index below `bound`: 32-bit draws at or above the largest
/// multiple of `bound` are thrown away, so every index is equally likely.
std::uint32_t uniform_index(std::uint32_t bound) {
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
    for (;;) {
        std::uint32_t value = 0;
        core::random_bytes({reinterpret_cast<std::uint8_t*>(&value), sizeof value});
        if (value < limit) return value % bound;
    }
}

const QString UPPERCASE = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const QString LOWERCASE = "abcdefghijklmnopqrstuvwxyz";
const QString DIGITS = "0123456789";

/// Makes `field` wide enough to show `length` of the widest of `characters` at once.
void fit_width(QLineEdit* field, const QString& characters, int length) {
    const QFontMetrics metrics(field->font());
    int widest = 0;  // advances are fractional: measured over the whole length
    for (QChar c : characters) {
        widest = std::max(widest, metrics.horizontalAdvance(QString(length, c)));
    }
    const QMargins margins = field->textMargins() + field->contentsMargins();
    // A line edit keeps two pixels on either side of its text, inside its frame.
    const int text_width = widest + 2 * 2 + margins.left() + margins.right() + 1;
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    const QSize size = field->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                        QSize(text_width, metrics.height()), field);
    field->setMinimumWidth(size.width());
}

QCheckBox* checked_box(const QString& text, const char* name) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setChecked(true);
    return box;
}

}  // namespace

QString draw_password(const QString& alphabet, int length) {
    if (alphabet.isEmpty()) throw std::invalid_argument("empty alphabet");
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i) {
        password += alphabet[static_cast<qsizetype>(
            uniform_index(static_cast<std::uint32_t>(alphabet.size())))];
    }
    return password;
}

PasswordGeneratorDialog::PasswordGeneratorDialog(ClipboardGuard& clipboard, QWidget* parent)
    : QDialog(parent), clipboard_(clipboard) {
    setObjectName("password_generator");
    setWindowTitle("Password Generator");
    setModal(true);
    init_ui();
    generate_password();
}

PasswordGeneratorDialog::~PasswordGeneratorDialog() {
    show_drawn(QString());
}

void PasswordGeneratorDialog::show_drawn(QString password) {
    // The copy the display draws from is its own; the text it shares with the password
    // field once it was taken, or with the clipboard.
    overwrite_shared(password_display->displayText());
    QString before = std::exchange(generated_password, std::move(password));
    password_display->setText(generated_password);
    if (before.isDetached()) overwrite_shared(std::move(before));
}

void PasswordGeneratorDialog::init_ui() {
    auto* layout = new QVBoxLayout(this);
    auto* length_row = new QHBoxLayout;
    auto* length_label = new QLabel("Password Le&ngth:");
    length_row->addWidget(length_label);
    length_spin = new QSpinBox;
    length_label->setBuddy(length_spin);
    length_spin->setObjectName("length_spin");
    length_spin->setRange(12, 64);
    length_spin->setValue(24);
    length_spin->setAccessibleName("Password length");
    length_spin->setAccessibleDescription("Characters in a generated password, 12 to 64");
    length_row->addWidget(length_spin);
    length_row->addStretch();
    layout->addLayout(length_row);

    use_uppercase = checked_box("&Uppercase Letters (A-Z)", "use_uppercase");
    use_lowercase = checked_box("&Lowercase Letters (a-z)", "use_lowercase");
    use_digits = checked_box("&Digits (0-9)", "use_digits");
    // "&&" shows as "&": a single one would mark a mnemonic and vanish from the label.
    use_special = checked_box("&Special Characters (!@#$%^&&*)", "use_special");
    for (auto* box : {use_uppercase, use_lowercase, use_digits, use_special}) {
        layout->addWidget(box);
    }
    auto* display_label = new QLabel("Generated Pass&word:");
    layout->addWidget(display_label);
    password_display = new QLineEdit;
    display_label->setBuddy(password_display);
    password_display->setObjectName("password_display");
    password_display->setReadOnly(true);
    password_display->setAccessibleName("Generated password");
    password_display->setAccessibleDescription("OK puts it into the password field");
    // Every character distinct (no l beside 1) and the longest password shown whole.
    password_display->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    fit_width(password_display, UPPERCASE + LOWERCASE + DIGITS + SPECIAL_CHARACTERS,
              length_spin->maximum());
    layout->addWidget(password_display);

    auto* button_row = new QHBoxLayout;
    auto* generate = new QPushButton("&Generate");
    generate->setObjectName("generate_btn");
    connect(generate, &QPushButton::clicked, this, &PasswordGeneratorDialog::generate_password);
    auto* copy = new QPushButton("Co&py to Clipboard");
    copy->setObjectName("copy_btn");
    connect(copy, &QPushButton::clicked, this, &PasswordGeneratorDialog::copy_to_clipboard);
    button_row->addWidget(generate);
    button_row->addWidget(copy);
    layout->addLayout(button_row);

    layout->addWidget(ok_cancel_buttons(*this));
}

void PasswordGeneratorDialog::generate_password() {
    QString alphabet;
    if (use_uppercase->isChecked()) alphabet += UPPERCASE;
    if (use_lowercase->isChecked()) alphabet += LOWERCASE;
    if (use_digits->isChecked()) alphabet += DIGITS;
    if (use_special->isChecked()) alphabet += QString::fromLatin1(SPECIAL_CHARACTERS);
    if (alphabet.isEmpty()) {
        show_message_box(this, BoxStyle::standard, QMessageBox::Warning, "Error",
                         "Please select at least one character type.");
        return;
    }
    show_drawn(draw_password(alphabet, length_spin->value()));
    copied_ = false;
    password_display->setCursorPosition(0);
}

void PasswordGeneratorDialog::copy_to_clipboard() {
    if (generated_password.isEmpty()) return;
    // Marked as a secret for clipboard managers, and taken off again after 30 s.
    clipboard_.hold(generated_password);
    copied_ = true;
    show_message_box(this, BoxStyle::standard, QMessageBox::Information, "Copied",
                     "Password copied to clipboard!");
}

}  // namespace ostrivan
