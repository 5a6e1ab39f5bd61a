#include "ui/message_box.h"

#include <QPalette>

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

}  // namespace

QMessageBox::StandardButton show_message_box(QWidget* parent, BoxStyle style,
                                             QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton default_button,
                                             const QString& details) {
    QMessageBox box(icon, title, text, buttons ? buttons : QMessageBox::Ok, parent);
    box.setObjectName("message_box");
    box.setWindowModality(Qt::ApplicationModal);
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    if (!details.isEmpty()) box.setDetailedText(details);
    if (style == BoxStyle::light) apply_light_palette(box);
    box.exec();
    // Escape or the close button count as the box's escape button, or as no answer.
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

}  // namespace ostrivan
