// The menu bar and its entries, the two themes with their persistence, and the look of
// the message boxes in each theme.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include "core/constants.h"
#include "ui/base/background.h"
#include "ui/contrast_support.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/selection/recent_locations_dialog.h"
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

/// An entry's text as the menu shows it and screen readers name it: without the mark of
/// its mnemonic.
QString shown(const QAction* action) {
    return QString(action->text()).remove('&');
}

QAction* entry(EncryptionApp& window, const QString& menu_title, const QString& text) {
    QMenu* found = menu(window, menu_title);
    for (QAction* action : found ? found->actions() : QList<QAction*>{}) {
        if (shown(action) == text) return action;
    }
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

TEST_F(Menus, HaveTheirEntriesInOrder) {
    EXPECT_EQ(menu_titles(*window), (QStringList{"File", "View", "Tools"}));
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"File", {"Select Files", "Recent Locations", "", "Exit"}},
        {"View", {"Light Mode", "Dark Mode"}},
        {"Tools", {"Password Generator", "", "Clear Recent History"}},
    };
    for (const auto& [title, entries] : expected) {
        QMenu* found = menu(*window, title);
        ASSERT_NE(found, nullptr) << title.toStdString();
        QStringList texts, names;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(found);
        ASSERT_NE(iface, nullptr);
        for (QAction* action : found->actions()) {
            texts << (action->isSeparator() ? QString() : shown(action));
        }
        for (int i = 0; i < iface->childCount(); ++i)
            names << iface->child(i)->text(QAccessible::Name);
        EXPECT_EQ(texts, entries) << title.toStdString();
        EXPECT_EQ(names, entries) << title.toStdString();  // what screen readers say
    }
    EXPECT_TRUE(ui.light_mode_action->isCheckable());
    EXPECT_TRUE(ui.dark_mode_action->isCheckable());
    // The standard shortcuts, shown beside their entries.
    EXPECT_EQ(entry(*window, "File", "Select Files")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(entry(*window, "File", "Exit")->shortcut(), QKeySequence("Ctrl+Q"));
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

TEST_F(Menus, ExitAndCtrlQCloseTheWindowAndWriteTheTheme) {
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "Ctrl+Q" : "Exit");
        choose_theme(*window, false);
        QSettings(ORG_NAME, APP_NAME).clear();
        if (by_key) {
            QTest::keyClick(ui.password_input, Qt::Key_Q, Qt::ControlModifier);
        } else {
            entry(*window, "File", "Exit")->trigger();
        }
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(QSettings(ORG_NAME, APP_NAME).value("dark_mode", true).toBool());
        restart();
    }
}

/// The window in the theme chosen: the entries say which, and the window and the
/// application read as dark or light, whether the window has the focus or not.
void expect_theme(EncryptionApp& window, const Controls& ui, bool dark) {
    EXPECT_EQ(ui.dark_mode_action->isChecked(), dark);
    EXPECT_EQ(ui.light_mode_action->isChecked(), !dark);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette& palette : {window.palette(), QApplication::palette()}) {
            const double background = luminance(palette.color(group, QPalette::Window));
            EXPECT_EQ(background < 0.2, dark) << "luminance " << background;
            EXPECT_GE(contrast(palette.color(group, QPalette::WindowText),
                               palette.color(group, QPalette::Window)),
                      READABLE_CONTRAST);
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
        // The light box is light in both themes; the standard one is the window's.
        EXPECT_GT(luminance(light_box.color(QPalette::Window)), 0.5);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            EXPECT_GE(contrast(light_box.color(role), light_box.color(QPalette::Window)),
                      READABLE_CONTRAST)
                << role;
        }
        EXPECT_EQ(standard_box.color(QPalette::Window), window->palette().color(QPalette::Window));
        EXPECT_EQ(standard_box.color(QPalette::WindowText),
                  window->palette().color(QPalette::WindowText));
    }
}

/// A widget whose text is measured, and how its text is replaced by spaces and back.
struct TextOn {
    std::string what;
    QWidget* widget;
    std::function<void(bool hidden)> hide_text;
};

/// Hides a text by setting `set` to as many spaces, and shows it again.
template <class Set>
std::function<void(bool)> hiding(const QString& text, Set set) {
    return [text, set](bool hidden) { set(hidden ? QString(text.size(), ' ') : text); };
}

template <class Widget>
TextOn text_of(const std::string& what, Widget* widget) {
    return {what, widget,
            hiding(widget->text(), [widget](const QString& t) { widget->setText(t); })};
}

TEST_F(Themes, EveryKindOfTextReadsOnItsBackgroundInBothThemes) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir.path().string()}));
    QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);  // the password in clear
    ui.password_input->setText("kx8Bq2 and more");
    ui.progress_bar->setValue(0);
    ClipboardGuard clipboard(core::steady_milliseconds);
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        choose_theme(*window, dark);
        // The dialogs as the window opens them, laid out but not shown.
        PasswordGeneratorDialog generator(clipboard, window.get());
        RecentLocationsDialog recent({QString::fromStdString(dir / "a.txt"), "/nowhere"},
                                     *window->findChild<Background*>("background"), window.get());
        for (QDialog* dialog : std::initializer_list<QDialog*>{&generator, &recent}) {
            dialog->adjustSize();
        }
        auto* spin = generator.findChild<QSpinBox*>("length_spin");
        auto* list = recent.findChild<QListWidget*>("recent_list");
        QMenu* file_menu = window->menuBar()->actions().at(0)->menu();
        ASSERT_NE(spin, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(file_menu, nullptr);
        file_menu->adjustSize();
        QLineEdit* spin_text = spin->findChild<QLineEdit*>();
        ASSERT_NE(spin_text, nullptr);
        ui.progress_bar->setFormat("file 2 of 11 - 17% - 241 MB/s - 0:41 left");

        std::vector<TextOn> texts = {
            text_of("label", ui.status_label),
            text_of("time to guess",
                    static_cast<QLabel*>(window->findChild<QLabel*>("guess_time_label"))),
            text_of("button", ui.select_files_btn),
            text_of("START", ui.process_btn),
            text_of("radio button", ui.encrypt_radio),
            text_of("check box", ui.shred_check),
            text_of("password field", ui.password_input),
            {"selection list", ui.files_display,
             hiding(ui.files_display->toPlainText(),
                    [&](const QString& t) { ui.files_display->setPlainText(t); })},
            {"spin box", spin,
             hiding(spin_text->text(), [&](const QString& t) { spin_text->setText(t); })},
            text_of("generated password", generator.password_display),
            {"list", list,
             hiding(list->item(1)->text(), [&](const QString& t) { list->item(1)->setText(t); })},
            {"progress bar", ui.progress_bar,
             hiding(ui.progress_bar->format(),
                    [&](const QString& t) { ui.progress_bar->setFormat(t); })},
        };
        for (QAction* action : file_menu->actions()) {
            if (action->isSeparator()) continue;
            texts.push_back(
                {"menu entry " + action->text().toStdString(), file_menu,
                 hiding(action->text(), [action](const QString& t) { action->setText(t); })});
        }
        for (const TextOn& text : texts) {
            SCOPED_TRACE(text.what);
            ASSERT_NE(text.widget, nullptr);
            EXPECT_GE(text_contrast(text.widget, text.hide_text), READABLE_CONTRAST);
        }
        // The selected entry of a list, the entry of a menu under the pointer, and the
        // text over the bar's fill and over the rest of it.
        list->setCurrentRow(1);
        list->item(1)->setSelected(true);
        EXPECT_GE(text_contrast(list, texts[10].hide_text), READABLE_CONTRAST) << "selected entry";
        list->item(1)->setSelected(false);
        file_menu->setActiveAction(file_menu->actions().at(0));
        EXPECT_GE(text_contrast(file_menu, texts[12].hide_text), READABLE_CONTRAST)
            << "menu entry under the pointer";
        for (int value : {0, 100}) {
            ui.progress_bar->setValue(value);
            EXPECT_GE(text_contrast(ui.progress_bar, texts[11].hide_text), READABLE_CONTRAST)
                << "bar at " << value << "%";
        }
        // The strength label in the colour of each level.
        for (const char* password : {"abc", "aB3$", "Abcdefg1!", "Abcdef1!Abcdef1!"}) {
            ui.password_input->setText(password);
            EXPECT_GE(text_contrast(ui.strength_label, hiding(ui.strength_label->text(),
                                                              [&](const QString& t) {
                                                                  ui.strength_label->setText(t);
                                                              })),
                      READABLE_CONTRAST)
                << ui.strength_label->text().toStdString();
        }
        ui.progress_bar->setValue(0);
    }
}

}  // namespace
}  // namespace ostrivan::testing
