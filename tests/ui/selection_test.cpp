// The selection list: drops, its display, the recent-locations rules it feeds, and
// the password field's eye button.

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

#include "core/constants.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Selection = UiTest;

/// The display's lines for paths that do not exist.
QStringList missing(const std::vector<std::string>& paths) {
    QStringList result;
    for (const auto& path : paths) {
        // Only the last part of a path is shown: for "/tmp/x/loc3" the line is "loc3/". The slash
        // is what the display adds to everything that is not an existing file, so the paths passed
        // in must not be on disk.
        result << QString::fromStdString(fs::path(path).filename()) + "/";
    }
    return result;
}

TEST_F(Selection, DragIsAcceptedOnlyWithUrls) {
    TempDir dir;
    // Nothing was created at this path: a drag is accepted for carrying URLs, whether or not they
    // lead to a file.
    EXPECT_TRUE(drop_paths(*window, {dir / "a"}));
    QMimeData text_only;
    // The text is a well-formed path, so the refusal below can only come from the missing URLs.
    text_only.setText(QString::fromStdString(dir / "b"));
    // The event keeps a pointer to the mime data and does not own it, so `text_only` has to be
    // declared first and outlive it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text_only, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// One dropped URL and the display's lines expected after it.
struct DropCase {
    const char* name;
    const char* url;  // "{D}" is the test folder, percent-encoded
    QStringList shown;
};

TEST_F(Selection, ADropTakesTheFilesOfThisMachineItsUrlsNameByTheirBytes) {
    TempDir dir;
    write_file(dir / "a b.txt", "a");
    // The byte FF occurs nowhere in valid UTF-8, so this name cannot survive a trip through
    // QString. It can only be found again if the path is carried as bytes.
    write_file(dir / "\xff.txt", "not UTF-8");
    // The slashes are left unencoded so that they still separate the folders once the text stands
    // inside a URL.
    const QByteArray folder = QByteArray::fromStdString(dir.path().string()).toPercentEncoding("/");
    const QStringList none{"No files selected"};
    // In the third case FF is displayed as the replacement character, yet the line has no trailing
    // slash. That shows the file was found by its true bytes: a path rebuilt from the displayed
    // name would not exist, and would be marked with "/".
    const DropCase cases[] = {
        {"a file", "file://{D}/a%20b.txt", {"a b.txt"}},
        {"on localhost", "file://localhost{D}/a%20b.txt", {"a b.txt"}},
        {"a name that is not UTF-8", "file://{D}/%FF.txt", {QString::fromUtf8("\xef\xbf\xbd.txt")}},
        {"on another host", "file://elsewhere{D}/a%20b.txt", none},
        {"not a file", "https://example.org{D}/a%20b.txt", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray url(c.url);
        url.replace("{D}", folder);
        // The drag is accepted in every case, also for another host or an https address. Those
        // URLs are left out later, when the drop is turned into paths, which is why `none` is
        // checked on the display and not here.
        ASSERT_TRUE(drop_urls(*window, {QUrl::fromEncoded(url)}));
        EXPECT_EQ(shown_files(ui), c.shown);
        // All cases share one window, so each has to start from an emptied list.
        QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    }
}

TEST_F(Selection, ElevenLocationsKeepTheTenNewestNewestFirst) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) paths.push_back(dir / ("loc" + std::to_string(i)));
    // One drop per path gives the history a definite order, with loc10 the newest.
    for (const auto& path : paths) ASSERT_TRUE(drop_paths(*window, {path}));

    QStringList newest_first;
    // Runs from loc10 down to loc1, ten entries, and leaves out loc0, the oldest. The index is
    // unsigned, so the loop must end at 1: a condition of `i >= 0` would always hold.
    for (std::size_t i = 10; i >= 1; --i) newest_first << QString::fromStdString(paths[i]);
    EXPECT_EQ(listed_recent_locations(*window), newest_first);
    EXPECT_EQ(stored_recent_locations(), newest_first);
    // The limit of ten is the history's alone: the selection still shows all eleven, in the order
    // they were dropped.
    EXPECT_EQ(shown_files(ui), missing(paths));

    // Dropped again while selected: neither list changes.
    ASSERT_TRUE(drop_paths(*window, {paths[5], paths[0]}));
    // loc0 had already fallen out of the history but is still selected, so dropping it again does
    // not bring it back.
    EXPECT_EQ(shown_files(ui), missing(paths));
    EXPECT_EQ(listed_recent_locations(*window), newest_first);
    EXPECT_EQ(stored_recent_locations(), newest_first);

    // Chosen again after a Clear: it moves to the front.
    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    ASSERT_TRUE(drop_paths(*window, {paths[5]}));
    // Taken out first, then put in front, so that the path is not listed twice: loc5, loc10 to
    // loc6, loc4 to loc1, still ten.
    newest_first.removeAll(QString::fromStdString(paths[5]));
    newest_first.prepend(QString::fromStdString(paths[5]));
    EXPECT_EQ(stored_recent_locations(), newest_first);
}

TEST_F(Selection, StoredHistoryIsCutToTenWhenLoaded) {
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << QString("/nowhere/%1").arg(i);
    // Written behind the running window's back, and longer than the window itself would store. The
    // temporary settings object writes its changes out when it is destroyed at the end of this
    // statement.
    QSettings(ORG_NAME, APP_NAME).setValue("recent_locations", twelve);
    restart();
    // The front of the list is the newest end, so /nowhere/0 to /nowhere/9 stay and the last two
    // are cut.
    EXPECT_EQ(listed_recent_locations(*window), twelve.mid(0, 10));
}

TEST_F(Selection, DisplayMarksEverythingButExistingFilesWithASlash) {
    // Before anything is chosen the display is blank; the words "No files selected" come only
    // later, as after the Clear below.
    EXPECT_EQ(ui.files_display->toPlainText(), "");
    TempDir dir;
    write_file(dir / "file.txt", "x");
    write_file(dir / "deleted.txt", "x");
    fs::create_directories(dir / "folder");
    ASSERT_TRUE(drop_paths(*window, {dir / "file.txt", dir / "folder", dir / "deleted.txt"}));
    EXPECT_EQ(ui.files_display->toPlainText(), "file.txt\nfolder/\ndeleted.txt");

    fs::remove(dir / "deleted.txt");
    // The drop of another path makes the display look at every entry again: deleted.txt, listed
    // without a slash a moment ago, now gets one.
    ASSERT_TRUE(drop_paths(*window, {dir / "never-there"}));
    EXPECT_EQ(ui.files_display->toPlainText(), "file.txt\nfolder/\ndeleted.txt/\nnever-there/");

    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    EXPECT_EQ(ui.files_display->toPlainText(), "No files selected");
}

struct ChooseCase {
    const char* name;
    ChooserKind kind;
    QStringList chosen;    // the dialog's answer, names in the temporary folder; empty: Cancel
    QStringList selected;  // before
    QStringList expected;  // after
};

TEST_F(Selection, FileAndFolderChoosersAddWhatWasChosen) {
    const std::vector<ChooseCase> cases = {
        {"two files", ChooserKind::files, {"a.txt", "b.txt"}, {}, {"a.txt", "b.txt"}},
        {"one already selected",
         ChooserKind::files,
         {"b.txt", "a.txt"},
         {"a.txt"},
         {"a.txt", "b.txt"}},
        {"files cancelled", ChooserKind::files, {}, {}, {}},
        {"folder", ChooserKind::folder, {"sub"}, {}, {"sub"}},
        {"folder already selected", ChooserKind::folder, {"sub"}, {"sub"}, {"sub"}},
        {"folder cancelled", ChooserKind::folder, {}, {"a.txt"}, {"a.txt"}},
    };
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    fs::create_directories(dir / "sub");
    const QString base = QString::fromStdString(dir.path());
    auto full = [&](const QStringList& list) {
        QStringList paths;
        for (const auto& name : list) paths << base + "/" + name;
        return paths;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& path : full(c.selected)) {
            ASSERT_TRUE(drop_paths(*window, {path.toStdString()}));
        }
        // Read after the drops above, so it already has the selected paths at its front, along
        // with what earlier cases stored.
        QStringList known = stored_recent_locations();
        std::vector<ChooserRequest> asked;
        // The answer refers to this round's `asked` and `c`, so it must be used up before the
        // round ends; the check for an empty queue below makes sure of that.
        chooser_answers.push_back([&](const ChooserRequest& request) {
            asked.push_back(request);
            return full(c.chosen);
        });
        ASSERT_TRUE(click_and_settle(c.kind == ChooserKind::folder ? ui.select_folder_btn
                                                                   : ui.select_files_btn));
        EXPECT_TRUE(chooser_answers.empty());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        EXPECT_EQ(asked[0].caption,
                  c.kind == ChooserKind::folder ? "Select Folder" : "Select Files");
        // New choices join the selection and the front of the history; known ones neither.
        QStringList added = full(c.expected);
        // What is left is what the chooser itself added. In "one already selected" a.txt and b.txt
        // are expected and a.txt was there before, so only b.txt counts as new.
        for (const auto& path : full(c.selected)) added.removeAll(path);
        // Each path goes to the front in turn, so the last one chosen ends up first: a.txt, b.txt
        // are stored as b.txt, a.txt.
        std::reverse(added.begin(), added.end());
        // An earlier case may have stored the same path; it moves to the front instead of
        // appearing twice.
        for (const auto& path : added) known.removeAll(path);
        EXPECT_EQ(stored_recent_locations(), added + known);
        QStringList lines;
        for (const auto& name : c.expected) lines << name + (name == "sub" ? "/" : "");
        // A cancelled chooser with nothing selected also leaves the words here, not the blank of a
        // new window.
        EXPECT_EQ(ui.files_display->toPlainText(),
                  lines.isEmpty() ? "No files selected" : lines.join('\n'));
        // The next case needs an empty selection, while the stored history carries on; hence
        // `known` is read anew in each round.
        restart();
    }
}

TEST_F(Selection, AChooserNameThatMayBeAnotherFilesIsNotTaken) {
    TempDir dir;
    // The toolkit's dialog gives the first name as the second one reads.
    write_file(dir / "\xff.txt", "not UTF-8");
    // This file really exists under the name the dialog gives, so checking that the path exists
    // cannot tell which of the two files was meant.
    write_file(dir / "\xef\xbf\xbd.txt", "the replacement character");
    write_file(dir / "plain.txt", "plain");
    const QString lossy = QString::fromStdString(dir / "\xef\xbf\xbd.txt");
    chooser_answers.push_back([&](const ChooserRequest&) {
        return QStringList{lossy, QString::fromStdString(dir / "plain.txt")};
    });
    ASSERT_TRUE(click_and_settle(ui.select_files_btn));
    // Only the doubtful name is refused; the other file of the same answer is still taken.
    EXPECT_EQ(shown_files(ui), QStringList{"plain.txt"});
    EXPECT_EQ(
        ui.status_label->text(),
        "Not chosen, the name is not valid UTF-8 (drop it onto the window instead): " + lossy);
}

enum class Way { select_files, select_folder, drop };

// A first choice and the mode it must lead to; `decrypt` false means encrypt.
struct ModeCase {
    const char* name;
    Way way;
    QStringList chosen;  // names in the test folder
    bool decrypt;
};

// Each case goes through three stages in one window: a first choice sets the mode, a click by the
// user overrides it and outlasts a further drop, and a Clear hands the decision back to the files.
TEST_F(Selection, TheModeFollowsTheFirstFilesHoweverTheyAreChosen) {
    TempDir dir;
    write_file(dir / "part-01.bin.enc", "OSV1 the rest of a container");
    // No .enc ending here: the leading OSV1 alone has to mark it as a container.
    write_file(dir / "renamed.bin", "OSV1 a container by its first bytes");
    write_file(dir / "plain.txt", "plain");
    fs::create_directories(dir / "containers/sub");
    write_file(dir / "containers/a.enc", "OSV1");
    write_file(dir / "containers/sub/b.enc", "OSV1");
    // One plain file among the containers is enough for encrypt, and so is a folder with no files
    // at all.
    fs::create_directories(dir / "mixed");
    write_file(dir / "mixed/a.enc", "OSV1");
    write_file(dir / "mixed/a.txt", "plain");
    fs::create_directories(dir / "empty");
    const QString base = QString::fromStdString(dir.path()) + "/";
    const std::vector<ModeCase> cases = {
        {"a container by Select Files", Way::select_files, {"part-01.bin.enc"}, true},
        {"containers by their bytes", Way::select_files, {"part-01.bin.enc", "renamed.bin"}, true},
        {"a container and a plain file",
         Way::select_files,
         {"part-01.bin.enc", "plain.txt"},
         false},
        {"a folder of containers", Way::select_folder, {"containers"}, true},
        {"a folder of both", Way::select_folder, {"mixed"}, false},
        {"an empty folder", Way::select_folder, {"empty"}, false},
        {"a dropped container", Way::drop, {"part-01.bin.enc"}, true},
        {"a dropped folder of containers and a plain file",
         Way::drop,
         {"containers", "plain.txt"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever the mode was, the first choice decides it.
        (c.decrypt ? ui.encrypt_radio : ui.decrypt_radio)->setChecked(true);
        QStringList paths;
        for (const auto& name : c.chosen) paths << base + name;
        if (c.way == Way::drop) {
            std::vector<std::string> dropped;
            for (const auto& path : paths) dropped.push_back(path.toStdString());
            ASSERT_TRUE(drop_paths(*window, dropped));
        } else {
            chooser_answers.push_back([&](const ChooserRequest&) { return paths; });
            ASSERT_TRUE(click_and_settle(c.way == Way::select_folder ? ui.select_folder_btn
                                                                     : ui.select_files_btn));
        }
        EXPECT_EQ(ui.decrypt_radio->isChecked(), c.decrypt);
        EXPECT_EQ(ui.encrypt_radio->isChecked(), !c.decrypt);
        // Once chosen, the user's choice stands: more files do not change it.
        QTest::mouseClick(c.decrypt ? ui.encrypt_radio : ui.decrypt_radio, Qt::LeftButton);
        ASSERT_TRUE(drop_paths(*window, {dir / (c.decrypt ? "plain.txt" : "renamed.bin")}));
        EXPECT_EQ(ui.decrypt_radio->isChecked(), !c.decrypt);
        // Emptied, the selection decides again.
        QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
        // Where `c.decrypt` is true the click above left the window on encrypt, so here the mode
        // really has to switch.
        ASSERT_TRUE(drop_paths(*window, {dir / "renamed.bin"}));
        EXPECT_TRUE(ui.decrypt_radio->isChecked());
        // Without this the next case would add to a selection instead of making a first choice,
        // and its mode would not be decided anew.
        QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    }
}

TEST_F(Selection, EyeButtonShowsAndHidesThePasswordAndSaysWhichItDoes) {
    // Both characters lie beyond U+FFFF and take two QChars each, so they are kept and compared as
    // strings.
    const QString eye = QString::fromUtf8("\U0001F441"), lock = QString::fromUtf8("\U0001F512");
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(ui.show_password_btn);
    ASSERT_NE(button, nullptr);
    // The glyph is as tall as the field's text.
    EXPECT_GE(QFontMetrics(ui.show_password_btn->font()).height(),
              ui.password_input->fontMetrics().height());
    // The glyph shows what a press will do, while the accessible name stays the same and the
    // checked state tells whether the password is visible. A name that changed along with the
    // state would say it twice, or contradict it.
    auto expect_state = [&](bool shown) {
        EXPECT_EQ(ui.password_input->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
        EXPECT_EQ(ui.show_password_btn->text(), shown ? lock : eye);
        EXPECT_EQ(button->text(QAccessible::Name), "Show password");
        EXPECT_TRUE(button->state().checkable);
        EXPECT_EQ(button->state().checked, shown);
    };
    expect_state(false);
    // The field starts hidden, so three clicks end with the password shown, and the Space key
    // below has to hide it again.
    for (bool shown : {true, false, true}) {
        QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);
        expect_state(shown);
    }
    // The keyboard works it as well: Space on the focused button.
    ui.show_password_btn->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.show_password_btn, Qt::Key_Space);
    expect_state(false);
}

}  // namespace
}  // namespace ostrivan::testing
