#include "ui/base/message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPalette>
#include <QSpacerItem>
#include <QStyle>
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

/// A box sizes itself for its text, and allows its title no more than the body's font
/// needs: a window manager draws the title larger, often in bold, between an icon and
/// its buttons, and cut a narrow box's title short ("Confirm...assword"). The box is
/// kept wide enough for the title in a bold font a quarter larger, with room for an icon
/// and three buttons of the title bar's height.
void keep_title_whole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    QFont title_font = box.font();
    title_font.setBold(true);
    if (title_font.pointSizeF() > 0) {
        title_font.setPointSizeF(title_font.pointSizeF() * 1.25);
    } else {
        title_font.setPixelSize(title_font.pixelSize() * 5 / 4);
    }
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + 4 * bar;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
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
    keep_title_whole(box);
    box.exec();
    // Escape or the close button count as the box's escape button, or as no answer.
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
}

}  // namespace ostrivan
