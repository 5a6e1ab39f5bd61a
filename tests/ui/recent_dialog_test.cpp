// The recent-locations dialog: listing, loading into the selection, the warning for
// vanished entries, and clearing the history.

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "core/constants.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

// Finds the list by its object name, so the dialog must keep calling it "recent_list". A missing
// list fails the test but still returns null, because ASSERT_NE cannot be used in a function that
// returns a value.
QListWidget* list_of(QWidget* dialog) {
    auto* list = dialog->findChild<QListWidget*>("recent_list");
    EXPECT_NE(list, nullptr);
    return list;
}

QStringList items(QWidget* dialog) {
    QStringList texts;
    QListWidget* list = list_of(dialog);
    // The null check ends the loop at once when the list was not found, so the caller compares an
    // empty result instead of crashing.
    for (int i = 0; list && i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

/// Double-clicks entry `row`, and waits for the look at whether it still exists (and the
/// warning that follows, if any).
void double_click(QWidget* dialog, int row) {
    QListWidget* list = list_of(dialog);
    // visualItemRect() answers in the viewport's coordinates, which is why the clicks below go to
    // the viewport and not to the list itself.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // Read before the clicks: a double-click that loads an entry closes the dialog, so the dialog
    // should not be asked for its parent afterwards.
    QPointer<QWidget> window = dialog->parentWidget();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(settle(*window));
}

/// Clicks the button `name`, and waits for the look it began, if any.
void click(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QPointer<QWidget> window = dialog->parentWidget();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(settle(*window));
}

class RecentDialog : public UiTest {
  protected:
    /// Two existing folders chosen in order: the history lists b before a.
    void choose_two() {
        // create_directories accepts a folder that is already there, so the looping tests can call
        // this again on the same dir.
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        ASSERT_TRUE(drop_paths(*window, {dir / "a", dir / "b"}));
        history = QStringList{QString::fromStdString(dir / "b"), QString::fromStdString(dir / "a")};
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(stored_recent_locations(), history);
    }
    /// Opens the dialog with the Recent Locations button (`script` handles it), and waits
    /// for the looks at what it loaded.
    void open_dialog() { ASSERT_TRUE(click_and_settle(ui.recent_btn)); }

    TempDir dir;
    // The history a test expects, newest first. It is empty until choose_two() fills it.
    QStringList history;
};

TEST_F(RecentDialog, EmptyHistoryShowsThePlaceholderWhichWarns) {
    bool stayed_open = false;
    ModalScript script;
    // Steps run in the order they are queued: this one handles the dialog, and the two OKs queued
    // after it answer the warnings that open while it is still running.
    script.then([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Recent Locations");
        EXPECT_EQ(items(dialog), QStringList{"No recent locations"});
        double_click(dialog, 0);
        // Load Selected acts on the current item, and with none it gives no warning, so the
        // placeholder is made current first.
        list_of(dialog)->setCurrentRow(0);
        click(dialog, "load_selected_btn");
        // Read before the close button is clicked, since afterwards it would be false in any case.
        stayed_open = dialog->isVisible();
        click(dialog, "close_btn");
    });
    script.answer(Button::Ok).answer(Button::Ok);
    open_dialog();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(script.titles(), (QStringList{"Error", "Error"}));
    // The dialog is not among the boxes, because a then() step does not record its modal; both
    // entries are warnings.
    for (const auto& box : script.boxes) {
        EXPECT_EQ(box.text, "Location no longer exists");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
    }
    EXPECT_EQ(ui.files_display->toPlainText(), "");  // as at the start: nothing chosen
}

TEST_F(RecentDialog, VanishedEntryWarnsAndStaysInTheHistory) {
    choose_two();
    // Empties the selection but not the history, so anything the vanished entry wrongly added
    // would show in the list.
    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    fs::remove(dir / "a");
    bool stayed_open = false;
    {
        ModalScript script;
        script.then([&](QWidget* dialog) {
            EXPECT_EQ(items(dialog), history);
            // Row 1 is a, the folder just removed: the history puts b, chosen last, in row 0.
            double_click(dialog, 1);
            stayed_open = dialog->isVisible();
            click(dialog, "close_btn");
        });
        script.answer(Button::Ok);
        open_dialog();
        EXPECT_EQ(script.titles(), QStringList{"Error"});
    }
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(ui.files_display->toPlainText(), "No files selected");
    EXPECT_EQ(listed_recent_locations(*window), history);
    EXPECT_EQ(stored_recent_locations(), history);
}

struct LoadCase {
    const char* name;
    bool clear_first;  // else both entries are still selected
    // Index into the newest-first list: 0 is b, 1 is a.
    int row;           // -1: no current item
    bool by_double_click;
    // Whether loading closes the dialog by itself; when nothing is loaded it stays open.
    bool closes;
};

// Each case works out the expected selection from what was there before. With a/ and b/ still
// selected, loading row 1 gives a/, which is already present, so the list stays a/, b/; after
// clearing, the same row gives a/ alone. The history must stay b, a even when the older entry is
// loaded.
TEST_F(RecentDialog, LoadingAddsToTheSelectionWithoutReorderingTheHistory) {
    const std::vector<LoadCase> cases = {
        {"older entry with Load Selected", true, 1, false, true},
        {"newer entry by double-click", true, 0, true, true},
        {"already selected entry", false, 1, true, true},
        {"Load Selected without a current item", true, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose_two();
        if (c.clear_first) QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
        const QStringList before = c.clear_first ? QStringList() : QStringList{"a/", "b/"};
        bool open_after = true;
        {
            ModalScript script;
            script.then([&](QWidget* dialog) {
                QListWidget* list = list_of(dialog);
                // A null item leaves the list with no current item, whatever the dialog selected
                // when it opened.
                list->setCurrentItem(c.row < 0 ? nullptr : list->item(c.row));
                c.by_double_click ? double_click(dialog, c.row)
                                  : click(dialog, "load_selected_btn");
                open_after = dialog->isVisible();
                if (open_after) click(dialog, "close_btn");
            });
            open_dialog();
        }
        EXPECT_EQ(open_after, !c.closes);
        QStringList expected = before;
        // With row -1 this also says "a/", but the check of the row on the next line keeps it from
        // being used.
        const QString loaded = c.row == 0 ? "b/" : "a/";
        if (c.row >= 0 && !expected.contains(loaded)) expected << loaded;
        EXPECT_EQ(ui.files_display->toPlainText(),
                  expected.isEmpty() ? "No files selected" : expected.join('\n'));
        EXPECT_EQ(listed_recent_locations(*window), history);
        EXPECT_EQ(stored_recent_locations(), history);
        // The next case needs an empty selection: the second one leaves b/ chosen, and folders
        // dropped after that would join it.
        restart();
    }
}

TEST_F(RecentDialog, ALocationOfContainersLoadedIntoAnEmptySelectionChoosesDecrypt) {
    fs::create_directories(dir / "a");
    write_file(dir / "a/x.enc", "OSV1 a container");
    fs::create_directories(dir / "b");
    write_file(dir / "b/y.txt", "plain");
    ASSERT_TRUE(drop_paths(*window, {dir / "a", dir / "b"}));
    EXPECT_TRUE(ui.encrypt_radio->isChecked());  // b holds a plain file
    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    ModalScript script;
    script.then([&](QWidget* dialog) {
        QListWidget* list = list_of(dialog);
        list->setCurrentItem(list->item(1));  // a, the older
        // Loading closes the dialog, so this step does not click the close button.
        click(dialog, "load_selected_btn");
    });
    open_dialog();
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(shown_files(ui), QStringList{"a/"});
    EXPECT_TRUE(ui.decrypt_radio->isChecked());
}

TEST_F(RecentDialog, ClearingTheHistoryAsksFirst) {
    // No comes first because it must leave the history whole. There is no restart between the
    // passes, so the second choose_two() also checks that choosing the same folders again neither
    // repeats nor reorders them.
    for (Button answer : {Button::No, Button::Yes}) {
        SCOPED_TRACE(answer == Button::Yes ? "Yes" : "No");
        choose_two();
        const QString selection = ui.files_display->toPlainText();
        // Held by pointer so that it can be ended in the middle of a pass, before the history is
        // listed or another script is made.
        auto script = std::make_unique<ModalScript>();
        script->answer(answer);
        // Yes brings a second box, which reports the success; No must bring none, as the count of
        // boxes checks below.
        if (answer == Button::Yes) script->answer(Button::Ok);
        trigger(*window, "clear_recent_action");
        ASSERT_TRUE(script->finished());
        EXPECT_EQ(script->boxes[0].title, "Confirm");
        EXPECT_EQ(script->boxes[0].text, "Clear all recent locations history?");
        EXPECT_EQ(script->boxes[0].icon, QMessageBox::Question);
        const QStringList left = answer == Button::Yes ? QStringList() : history;
        EXPECT_EQ(stored_recent_locations(), left);
        EXPECT_EQ(ui.files_display->toPlainText(), selection);
        if (answer == Button::No) {
            EXPECT_EQ(script->boxes.size(), 1u);
            script.reset();
            EXPECT_EQ(listed_recent_locations(*window), history);
            continue;
        }
        ASSERT_EQ(script->boxes.size(), 2u);
        EXPECT_EQ(script->boxes[1].title, "Success");
        EXPECT_EQ(script->boxes[1].text, "Recent history cleared");
        // Clearing stores an empty history under the key and does not remove the key.
        EXPECT_TRUE(QSettings(ORG_NAME, APP_NAME).contains("recent_locations"));
        script.reset();  // one script at a time
        QStringList listed;
        ModalScript reopen;
        reopen.then([&](QWidget* dialog) {
            listed = items(dialog);
            click(dialog, "close_btn");
        });
        open_dialog();
        EXPECT_EQ(listed, QStringList{"No recent locations"});
    }
}

}  // namespace
}  // namespace ostrivan::testing
