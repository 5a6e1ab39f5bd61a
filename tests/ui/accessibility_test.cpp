// What screen readers get: names and descriptions of the controls, and a status line
// whose accessible name follows every change.

#include <QAccessible>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "ui/password_generator_dialog.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Accessibility = UiTest;

struct NameCase {
    const char* object;
    QString name;
};

void expect_named(QWidget& parent, const NameCase& c) {
    SCOPED_TRACE(c.object);
    auto* widget = parent.findChild<QWidget*>(c.object);
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty());
}

TEST_F(Accessibility, ControlsHaveNamesAndDescriptions) {
    for (const NameCase& c :
         {NameCase{"password_input", "Password"}, NameCase{"show_password_btn", "Show password"},
          NameCase{"files_display", "Files to process"}, NameCase{"progress_bar", "Progress"}}) {
        expect_named(*window, c);
    }
    PasswordGeneratorDialog generator(window.get());
    expect_named(generator, {"length_spin", "Password length"});
    expect_named(generator, {"password_display", "Generated password"});

    ModalScript script;
    script.then([](QWidget* dialog) {
        expect_named(*dialog, {"recent_list", "Recent locations"});
        dismiss(dialog);
    });
    QTest::mouseClick(ui.recent_btn, Qt::LeftButton);
}

TEST_F(Accessibility, StatusLineIsNamedByWhatItSays) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(ui.status_label);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(status->text(QAccessible::Name), "Ready");

    TempDir dir;
    write_file(dir / "a.txt", "plain");
    write_file(dir / "b.txt", "plain");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "b.txt"}));
    type_password("password");
    RunWatch watch(*window, RunWatch::file(1));  // the first file is done then
    ModalScript script;
    script.answer(QMessageBox::Ok);
    click_start();
    ASSERT_TRUE(watch.wait_held());
    ASSERT_TRUE(wait_until([&] { return ui.status_label->text() == "Processing a.txt..."; }));
    EXPECT_EQ(status->text(QAccessible::Name), "Processing a.txt...");
    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(status->text(QAccessible::Name), "Ready");
}

TEST_F(Accessibility, SpecialCharactersLabelShowsItsAmpersand) {
    PasswordGeneratorDialog generator(window.get());
    auto* box = generator.findChild<QCheckBox*>("use_special");
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(iface, nullptr);
    // What the label shows, with mnemonic marks resolved, and no shortcut taken from it.
    EXPECT_EQ(iface->text(QAccessible::Name), "Special Characters (!@#$%^&*)");
    EXPECT_TRUE(QKeySequence::mnemonic(box->text()).isEmpty());
}

}  // namespace
}  // namespace ostrivan::testing
