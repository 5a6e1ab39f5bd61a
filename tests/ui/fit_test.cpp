// The window fits small and scaled screens: the status line never widens it, the rows
// scroll when the window is smaller than they are, and the keyboard reaches every
// control with the focus scrolled into view.

#include <QAccessible>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <set>

#include "ui/base/status_line.h"
#include "ui/ui_support.h"
#include "ui/window/window_fit.h"

namespace ostrivan::testing {
namespace {

using WindowFit = UiTest;

TEST_F(WindowFit, StartsNoLargerThanTheScreen) {
    // The offscreen screen is narrower than the window's usual 900.
    const QRect room = window->screen()->availableGeometry();
    ASSERT_LT(room.width(), 900);
    EXPECT_LE(window->width(), room.width());
    EXPECT_LE(window->height(), room.height());
    // Where the screen is tall enough, every row shows without scrolling.
    auto* scroll = window->findChild<QScrollArea*>("scroll_area");
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();
    if (scroll->widget()->minimumSizeHint().height() + 40 < room.height()) {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_GE(window->height(), 700);
    }
}

// The window manager's frame (title bar and borders) must fit on the screen too: a
// window whose client area alone fills the screen has its title bar pushed off the top.
TEST(WindowPlacement, TheFrameStaysOnTheScreen) {
    const QMargins frame(1, 20, 1, 1);
    const struct {
        const char* label;
        QRect room;
        QSize wanted;
    } cases[] = {
        {"640x480 screen", {0, 0, 640, 480}, {900, 760}},
        {"1600x1000 at twice the scale", {0, 0, 800, 500}, {900, 760}},
        {"a panel above", {0, 32, 1024, 736}, {900, 760}},
        {"room to spare", {0, 0, 1920, 1080}, {900, 760}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QRect client = fitted_geometry(c.wanted, c.room, frame);
        EXPECT_TRUE(c.room.contains(client.marginsAdded(frame)))
            << "frame " << client.marginsAdded(frame).top() << "+"
            << client.marginsAdded(frame).height();
        EXPECT_EQ(client.size(), c.wanted.boundedTo(c.room.marginsRemoved(frame).size()));
    }
    // With room to spare, 100 px in from the top left, as before.
    EXPECT_EQ(fitted_geometry({900, 760}, {0, 0, 1920, 1080}, frame).topLeft(), QPoint(101, 120));
}

TEST_F(WindowFit, LongStatusIsElidedInTheMiddleAndNeverWidensTheWindow) {
    window->resize(640, 480);
    ASSERT_TRUE(wait_until([&] { return window->size() == QSize(640, 480); }));
    auto* status = static_cast<StatusLine*>(ui.status_label);
    const QString name = QString(400, QChar('n')) + ".txt";
    for (const QString& message :
         {"Processing " + name + "...",
          "Error decrypting " + name +
              ": Authentication failed - incorrect password or file has been tampered with"}) {
        SCOPED_TRACE(message.left(40).toStdString());
        status->set_message(message);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), QSize(640, 480));
        EXPECT_LE(window->minimumSizeHint().width(), 640);
        EXPECT_LE(status->width(), 640);
        // The whole text is the label's, its tooltip's and its accessible description.
        EXPECT_EQ(status->text(), message);
        EXPECT_EQ(status->toolTip(), message);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(status);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Description), message);
        EXPECT_EQ(iface->text(QAccessible::Name), message);
        // What it draws keeps both ends and fits.
        const QString shown = status->shown_text();
        EXPECT_LT(shown.size(), message.size());
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_EQ(shown.left(5), message.left(5));
        EXPECT_EQ(shown.right(5), message.right(5));
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
    }
    // A short message shows whole.
    status->set_message("Processing a.txt...");
    EXPECT_EQ(status->shown_text(), "Processing a.txt...");
}

TEST_F(WindowFit, At640By480EveryControlIsReachedByTabAndScrolledIntoView) {
    window->resize(640, 480);
    ASSERT_TRUE(wait_until([&] { return window->size() == QSize(640, 480); }));
    auto* scroll = window->findChild<QScrollArea*>("scroll_area");
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);  // the rows do not fit: they scroll
    QWidget* viewport = scroll->viewport();

    const std::set<std::string> controls = {
        "encrypt_radio",  "password_input", "show_password_btn", "generate_pwd_btn",
        "compress_check", "shred_check",    "select_files_btn",  "select_folder_btn",
        "recent_btn",     "clear_btn",      "files_display",     "process_btn"};
    std::set<std::string> reached;
    ui.encrypt_radio->setFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 40 && reached.size() < controls.size(); ++presses) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const std::string name = focused->objectName().toStdString();
        if (controls.contains(name)) {
            reached.insert(name);
            QCoreApplication::processEvents();
            const QRect on_viewport(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
            EXPECT_TRUE(viewport->rect().contains(on_viewport))
                << name << " is not in view: " << on_viewport.y() << "+" << on_viewport.height()
                << " of " << viewport->height();
        }
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, controls);
    // Going back up from the last control scrolls back.
    ui.process_btn->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const int bottom = scroll->verticalScrollBar()->value();
    EXPECT_GT(bottom, 0);
    ui.encrypt_radio->setFocus(Qt::BacktabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_LT(scroll->verticalScrollBar()->value(), bottom);
    EXPECT_TRUE(viewport->rect().contains(
        QRect(ui.encrypt_radio->mapTo(viewport, QPoint(0, 0)), ui.encrypt_radio->size())));
}

TEST_F(WindowFit, FileListDescriptionCountsItsEntries) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui.files_display);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->text(QAccessible::Description).endsWith(": no entries"));
    TempDir dir;
    write_file(dir / "a.txt", "x");
    write_file(dir / "b.txt", "x");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
    EXPECT_TRUE(list->text(QAccessible::Description).endsWith(": 1 entry"));
    ASSERT_TRUE(drop_paths(*window, {dir / "b.txt", dir.path()}));
    EXPECT_TRUE(list->text(QAccessible::Description).endsWith(": 3 entries"));
    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    EXPECT_TRUE(list->text(QAccessible::Description).endsWith(": no entries"));
}

}  // namespace
}  // namespace ostrivan::testing
