// The menu bar and its entries, the two themes with their persistence, and the look of
// the message boxes in each theme.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include "core/constants.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Menus = UiTest;

/// The menu titles as the menu bar shows them (mnemonic marks taken out).
QStringList menu_titles(EncryptionApp& window) {
    QStringList titles;
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window.menuBar());
    for (int i = 0; bar && i < bar->childCount(); ++i)
        titles << bar->child(i)->text(QAccessible::Name);
    return titles;
}

QMenu* menu(EncryptionApp& window, const QString& title) {
    const qsizetype at = menu_titles(window).indexOf(title);
    return at < 0 ? nullptr : window.menuBar()->actions().at(at)->menu();
}

QAction* entry(EncryptionApp& window, const QString& menu_title, const QString& text) {
    QMenu* found = menu(window, menu_title);
    for (QAction* action : found ? found->actions() : QList<QAction*>{}) {
        if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

TEST_F(Menus, HaveTheirEntriesInOrder) {
    EXPECT_EQ(menu_titles(*window), (QStringList{"File", "View", "Tools"}));
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"File", {"Recent Locations", "", "Exit"}},
        {"View", {"Light Mode", "Dark Mode"}},
        {"Tools", {"Password Generator", "", "Clear Recent History"}},
    };
    for (const auto& [title, entries] : expected) {
        QMenu* found = menu(*window, title);
        ASSERT_NE(found, nullptr) << title.toStdString();
        QStringList texts;
        for (QAction* action : found->actions()) {
            texts << (action->isSeparator() ? QString() : action->text());
        }
        EXPECT_EQ(texts, entries) << title.toStdString();
    }
    EXPECT_TRUE(ui.light_mode_action->isCheckable());
    EXPECT_TRUE(ui.dark_mode_action->isCheckable());
}

TEST_F(Menus, EntriesOpenTheirDialogs) {
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"File", "Recent Locations", "Recent Locations"},
        {"Tools", "Password Generator", "Password Generator"},
        {"Tools", "Clear Recent History", "Confirm"},
    };
    for (const auto& [menu_title, text, modal_title] : cases) {
        SCOPED_TRACE(text.toStdString());
        QString seen;
        ModalScript script;
        script.then([&seen](QWidget* modal) {
            seen = modal->windowTitle();
            dismiss(modal);
        });
        QAction* action = entry(*window, menu_title, text);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_EQ(seen, modal_title);
    }
}

TEST_F(Menus, AltAndTheMnemonicOpenEachMenu) {
    for (const auto& [key, title] : std::vector<std::pair<Qt::Key, QString>>{
             {Qt::Key_F, "File"}, {Qt::Key_V, "View"}, {Qt::Key_T, "Tools"}}) {
        SCOPED_TRACE(title.toStdString());
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        ASSERT_TRUE(wait_until([] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(QApplication::activePopupWidget(), menu(*window, title));
        QApplication::activePopupWidget()->close();
        ASSERT_TRUE(wait_until([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

TEST_F(Menus, ExitClosesTheWindowAndWritesTheTheme) {
    choose_theme(*window, false);
    QSettings(ORG_NAME, APP_NAME).clear();
    entry(*window, "File", "Exit")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(QSettings(ORG_NAME, APP_NAME).value("dark_mode", true).toBool());
}

struct RoleColours {
    QPalette::ColorRole role;
    QColor dark;
    QColor light;
};

const RoleColours ROLES[] = {
    {QPalette::Window, {30, 30, 30}, {240, 240, 240}},
    {QPalette::WindowText, {240, 240, 240}, {20, 20, 20}},
    {QPalette::Base, {255, 255, 255}, {255, 255, 255}},
    {QPalette::AlternateBase, {200, 200, 200}, {220, 220, 220}},
    {QPalette::Text, {20, 20, 20}, {20, 20, 20}},
    {QPalette::Button, {200, 200, 200}, {220, 220, 220}},
    {QPalette::ButtonText, {20, 20, 20}, {20, 20, 20}},
    {QPalette::Highlight, {120, 0, 0}, {180, 0, 0}},
    {QPalette::HighlightedText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::PlaceholderText, {120, 120, 120}, {120, 120, 120}},
};

void expect_theme(EncryptionApp& window, const Controls& ui, bool dark) {
    EXPECT_EQ(ui.dark_mode_action->isChecked(), dark);
    EXPECT_EQ(ui.light_mode_action->isChecked(), !dark);
    for (const auto& colours : ROLES) {
        const QColor expected = dark ? colours.dark : colours.light;
        // The window's colours, whether it has the focus or not.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(window.palette().color(group, colours.role), expected) << colours.role;
            EXPECT_EQ(QApplication::palette().color(group, colours.role), expected) << colours.role;
        }
    }
}

using Themes = UiTest;

TEST_F(Themes, ViewEntriesSwitchStoreAndSurviveARestart) {
    expect_theme(*window, ui, true);  // no stored setting: dark
    const QColor link = window->palette().color(QPalette::Link);
    for (bool dark : {false, false, true, true, false}) {
        SCOPED_TRACE(dark ? "Dark Mode" : "Light Mode");
        (dark ? ui.dark_mode_action : ui.light_mode_action)->trigger();
        expect_theme(*window, ui, dark);
        EXPECT_EQ(QSettings(ORG_NAME, APP_NAME).value("dark_mode").toBool(), dark);
        EXPECT_EQ(window->palette().color(QPalette::Link), link);  // not a theme role
        // The bar's fill is no error's red, though the theme's highlight is.
        const int hue = ui.progress_bar->palette().color(QPalette::Highlight).hslHue();
        EXPECT_TRUE(hue > 60 && hue < 300) << "hue " << hue;
    }
    restart();
    expect_theme(*window, ui, false);
    choose_theme(*window, true);
    restart();
    expect_theme(*window, ui, true);
}

TEST_F(Themes, LightBoxesKeepTheirPaletteStandardBoxesFollowTheTheme) {
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        choose_theme(*window, dark);
        QPalette light_box, standard_box;
        ModalScript script;
        script.then([&](QWidget* modal) {
            light_box = modal->palette();
            dismiss(modal);
        });
        script.then([&](QWidget* modal) {
            standard_box = modal->palette();
            dismiss(modal);
        });
        click_start();  // nothing selected: the light "No Files" box
        trigger(*window, "clear_recent_action");
        ASSERT_TRUE(script.finished());
        EXPECT_EQ(light_box.color(QPalette::Window), QColor(240, 240, 240));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            EXPECT_EQ(light_box.color(role), QColor(20, 20, 20)) << role;
        }
        EXPECT_EQ(standard_box.color(QPalette::Window),
                  dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
        EXPECT_EQ(standard_box.color(QPalette::WindowText),
                  dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
    }
}

}  // namespace
}  // namespace ostrivan::testing
