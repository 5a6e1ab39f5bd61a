#include "ui/base/message_box.h"

#include <QPalette>
#include <QTextEdit>

namespace ostrivan {
namespace {

void apply_light_palette(QMessageBox& box) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    palette.setColor(QPalette::Text, QColor(20, 20, 20));
    palette.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    box.setPalette(palette);
}

/// The box keeps its details in a text that the keyboard cannot reach and that does not
/// break long names: Tab reaches it once shown, and any line wraps, anywhere if it must.
void make_details_readable(QMessageBox& box) {
    for (auto* details : box.findChildren<QTextEdit*>()) {
        details->setObjectName("details_text");
        details->setFocusPolicy(Qt::StrongFocus);
        details->setLineWrapMode(QTextEdit::WidgetWidth);
        details->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        details->setAccessibleName("Details");
        // A screen reader reads the line at the cursor of a text it reaches; the
        // description gives it the whole.
        details->setAccessibleDescription(box.detailedText());
    }
}

}  // namespace

QMessageBox::StandardButton show_message_box(QWidget* parent, BoxStyle style,
                                             QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton default_button,
                                             const QString& details, const QString& informative) {
    QMessageBox box(icon, title, text, buttons ? buttons : QMessageBox::Ok, parent);
    box.setObjectName("message_box");
    box.setWindowModality(Qt::ApplicationModal);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    if (!informative.isEmpty()) box.setInformativeText(informative);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        make_details_readable(box);
    }
    if (style == BoxStyle::light) apply_light_palette(box);
    box.exec();
    // Escape or the close button count as the box's escape button, or as no answer.
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

}  // namespace ostrivan
