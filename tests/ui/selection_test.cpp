// The selection list: drops, its display, the recent-locations rules it feeds, and
// the password field's eye button.

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

#include "core/constants.h"
#include "ui/file_dialog.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Selection = UiTest;

/// The display's lines for paths that do not exist.
QStringList missing(const std::vector<std::string>& paths) {
    QStringList result;
    for (const auto& path : paths) {
        result << QString::fromStdString(fs::path(path).filename()) + "/";
    }
    return result;
}

TEST_F(Selection, DragIsAcceptedOnlyWithUrls) {
    TempDir dir;
    EXPECT_TRUE(drop_paths(*window, {dir / "a"}));
    QMimeData text_only;
    text_only.setText(QString::fromStdString(dir / "b"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text_only, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Selection, ElevenLocationsKeepTheTenNewestNewestFirst) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) paths.push_back(dir / ("loc" + std::to_string(i)));
    for (const auto& path : paths) ASSERT_TRUE(drop_paths(*window, {path}));

    QStringList newest_first;
    for (std::size_t i = 10; i >= 1; --i) newest_first << QString::fromStdString(paths[i]);
    EXPECT_EQ(listed_recent_locations(*window), newest_first);
    EXPECT_EQ(stored_recent_locations(), newest_first);
    EXPECT_EQ(shown_files(ui), missing(paths));

    // Dropped again while selected: neither list changes.
    ASSERT_TRUE(drop_paths(*window, {paths[5], paths[0]}));
    EXPECT_EQ(shown_files(ui), missing(paths));
    EXPECT_EQ(listed_recent_locations(*window), newest_first);
    EXPECT_EQ(stored_recent_locations(), newest_first);

    // Chosen again after a Clear: it moves to the front.
    QTest::mouseClick(ui.clear_btn, Qt::LeftButton);
    ASSERT_TRUE(drop_paths(*window, {paths[5]}));
    newest_first.removeAll(QString::fromStdString(paths[5]));
    newest_first.prepend(QString::fromStdString(paths[5]));
    EXPECT_EQ(stored_recent_locations(), newest_first);
}

TEST_F(Selection, StoredHistoryIsCutToTenWhenLoaded) {
    QStringList twelve;
    for (int i = 0; i < 12; ++i) twelve << QString("/nowhere/%1").arg(i);
    QSettings(ORG_NAME, APP_NAME).setValue("recent_locations", twelve);
    restart();
    EXPECT_EQ(listed_recent_locations(*window), twelve.mid(0, 10));
}

TEST_F(Selection, DisplayMarksEverythingButExistingFilesWithASlash) {
    EXPECT_EQ(ui.files_display->toPlainText(), "");
    TempDir dir;
    write_file(dir / "file.txt", "x");
    write_file(dir / "deleted.txt", "x");
    fs::create_directories(dir / "folder");
    ASSERT_TRUE(drop_paths(*window, {dir / "file.txt", dir / "folder", dir / "deleted.txt"}));
    EXPECT_EQ(ui.files_display->toPlainText(), "file.txt\nfolder/\ndeleted.txt");

    fs::remove(dir / "deleted.txt");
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
        QSettings(ORG_NAME, APP_NAME).remove("recent_locations");
        window->load_recent_files();
        std::vector<ChooserRequest> asked;
        set_next_chooser_answer([&](const ChooserRequest& request) {
            asked.push_back(request);
            return full(c.chosen);
        });
        QTest::mouseClick(
            c.kind == ChooserKind::folder ? ui.select_folder_btn : ui.select_files_btn,
            Qt::LeftButton);
        EXPECT_FALSE(chooser_answer_pending());
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        EXPECT_EQ(asked[0].caption,
                  c.kind == ChooserKind::folder ? "Select Folder" : "Select Files");
        // New choices join the selection and the front of the history; known ones neither.
        QStringList added = full(c.expected);
        for (const auto& path : full(c.selected)) added.removeAll(path);
        std::reverse(added.begin(), added.end());
        EXPECT_EQ(stored_recent_locations(), added);
        QStringList lines;
        for (const auto& name : c.expected) lines << name + (name == "sub" ? "/" : "");
        EXPECT_EQ(ui.files_display->toPlainText(),
                  lines.isEmpty() ? "No files selected" : lines.join('\n'));
        restart();
    }
}

TEST_F(Selection, EyeButtonShowsAndHidesThePasswordAndSaysWhichItDoes) {
    const QString eye = QString::fromUtf8("\U0001F441"), lock = QString::fromUtf8("\U0001F512");
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(ui.show_password_btn);
    ASSERT_NE(button, nullptr);
    auto expect_state = [&](bool shown) {
        EXPECT_EQ(ui.password_input->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
        EXPECT_EQ(ui.show_password_btn->text(), shown ? lock : eye);
        EXPECT_EQ(button->text(QAccessible::Name), "Show password");
        EXPECT_TRUE(button->state().checkable);
        EXPECT_EQ(button->state().checked, shown);
    };
    expect_state(false);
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
