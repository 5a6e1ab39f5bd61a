// The outcome box: it stays on the screen and lets the keyboard reach its details.

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using OutcomeBox = UiTest;

TEST_F(OutcomeBox, StaysOnTheScreenAndTabReachesItsDetails) {
    TempDir dir;
    // Names far too long for one line, with no space to break at.
    std::vector<std::string> paths;
    for (char c : {'a', 'b'}) {
        paths.push_back(dir / (std::string(200, c) + ".enc"));
        write_file(paths.back(),
                   "not a container, but long enough to be read as one: " + std::string(100, 'x'));
    }
    ASSERT_TRUE(drop_paths(*window, paths));
    type_password("password");
    QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
    const int screen_width = window->screen()->availableGeometry().width();
    ModalScript script;
    script.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "Error");
        QPushButton* show_details = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                show_details = qobject_cast<QPushButton*>(button);
            }
        }
        ASSERT_NE(show_details, nullptr);
        QTest::mouseClick(show_details, Qt::LeftButton);
        QCoreApplication::processEvents();
        auto* details = box->findChild<QTextEdit*>("details_text");
        ASSERT_NE(details, nullptr);
        ASSERT_TRUE(details->isVisible());
        EXPECT_LE(box->width(), screen_width);
        // Every line fits the width of the text: nothing to scroll sideways.
        EXPECT_EQ(details->horizontalScrollBar()->maximum(), 0);
        // Tab gets there from the buttons, and a screen reader reads it by its name.
        bool reached = false;
        for (int presses = 0; presses < 8 && !reached; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached = QApplication::focusWidget() == details;
        }
        EXPECT_TRUE(reached);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(details);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), "Details");
        EXPECT_EQ(iface->text(QAccessible::Description), box->detailedText());
        ASSERT_NE(iface->textInterface(), nullptr);
        EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                  box->detailedText());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    click_start();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
}

}  // namespace
}  // namespace ostrivan::testing
