// The selection list: drops, its display, the recent-locations rules it feeds, and
// the password field's eye button.

#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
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

QStringList texts(const std::vector<std::string>& paths) {
    QStringList result;
    for (const auto& path : paths) result << QString::fromStdString(path);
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
    for (int i = 10; i >= 1; --i) newest_first << QString::fromStdString(paths[i]);
    EXPECT_EQ(window->recent_locations, newest_first);
    EXPECT_EQ(stored_recent_locations(), newest_first);
    EXPECT_EQ(window->files_to_process, texts(paths));

    // Dropped again while selected: neither list changes.
    ASSERT_TRUE(drop_paths(*window, {paths[5], paths[0]}));
    EXPECT_EQ(window->files_to_process, texts(paths));
    EXPECT_EQ(stored_recent_locations(), newest_first);

    // Chosen again after a Clear: it moves to the front.
    QTest::mouseClick(window->clear_btn, Qt::LeftButton);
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
    EXPECT_EQ(window->recent_locations, twelve.mid(0, 10));
}

TEST_F(Selection, DisplayMarksEverythingButExistingFilesWithASlash) {
    EXPECT_EQ(window->files_display->toPlainText(), "");
    TempDir dir;
    write_file(dir / "file.txt", "x");
    write_file(dir / "deleted.txt", "x");
    fs::create_directories(dir / "folder");
    ASSERT_TRUE(drop_paths(*window, {dir / "file.txt", dir / "folder", dir / "deleted.txt"}));
    EXPECT_EQ(window->files_display->toPlainText(), "file.txt\nfolder/\ndeleted.txt");

    fs::remove(dir / "deleted.txt");
    ASSERT_TRUE(drop_paths(*window, {dir / "never-there"}));
    EXPECT_EQ(window->files_display->toPlainText(),
              "file.txt\nfolder/\ndeleted.txt/\nnever-there/");

    QTest::mouseClick(window->clear_btn, Qt::LeftButton);
    EXPECT_TRUE(window->files_to_process.isEmpty());
    EXPECT_EQ(window->files_display->toPlainText(), "No files selected");
}

struct ChooseCase {
    const char* name;
    bool folder;           // Select Folder, else Select Files
    QString typed;         // the dialog's file name field; empty: Cancel
    QStringList selected;  // before
    QStringList expected;  // after, names in the temporary folder
};

TEST_F(Selection, FileAndFolderDialogsAddWhatWasChosen) {
    const std::vector<ChooseCase> cases = {
        {"two files", false, "\"a.txt\" \"b.txt\"", {}, {"a.txt", "b.txt"}},
        {"one already selected", false, "\"b.txt\" \"a.txt\"", {"a.txt"}, {"a.txt", "b.txt"}},
        {"files cancelled", false, "", {}, {}},
        {"folder", true, "sub", {}, {"sub"}},
        {"folder cancelled", true, "", {"a.txt"}, {"a.txt"}},
    };
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    fs::create_directories(dir / "sub");
    const QString base = QString::fromStdString(dir.path());
    auto full = [&](const QStringList& names) {
        QStringList paths;
        for (const auto& name : names) paths << base + "/" + name;
        return paths;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& path : full(c.selected))
            ASSERT_TRUE(drop_paths(*window, {path.toStdString()}));
        QSettings(ORG_NAME, APP_NAME).remove("recent_locations");
        window->load_recent_files();
        QString title;
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (c.typed.isEmpty()) return dialog->reject();
            dialog->setDirectory(base);
            dialog->selectFile(c.typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(c.folder ? window->select_folder_btn : window->select_files_btn,
                          Qt::LeftButton);
        EXPECT_EQ(title, c.folder ? "Select Folder" : "Select Files");
        EXPECT_EQ(window->files_to_process, full(c.expected));
        QStringList added = full(c.expected);
        for (const auto& path : full(c.selected)) added.removeAll(path);
        std::reverse(added.begin(), added.end());
        EXPECT_EQ(stored_recent_locations(), added);
        QStringList lines;
        for (const auto& name : c.expected) lines << name + (name == "sub" ? "/" : "");
        EXPECT_EQ(window->files_display->toPlainText(),
                  lines.isEmpty() ? "No files selected" : lines.join('\n'));
        restart();
    }
}

TEST_F(Selection, EyeButtonShowsAndHidesThePassword) {
    const QString eye = QString::fromUtf8("\U0001F441"), lock = QString::fromUtf8("\U0001F512");
    ASSERT_EQ(window->password_input->echoMode(), QLineEdit::Password);
    ASSERT_EQ(window->show_password_btn->text(), eye);
    QTest::mouseClick(window->show_password_btn, Qt::LeftButton);
    EXPECT_EQ(window->password_input->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(window->show_password_btn->text(), lock);
    QTest::mouseClick(window->show_password_btn, Qt::LeftButton);
    EXPECT_EQ(window->password_input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window->show_password_btn->text(), eye);
}

}  // namespace
}  // namespace ostrivan::testing
