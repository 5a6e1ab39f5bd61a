// The time to guess the password, under the strength label: beside the level, empty with
// the field, hidden while decrypting, described to screen readers; and the file systems
// the secure-deletion question names.

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <linux/magic.h>
#include <sys/statfs.h>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

class GuessTimeLabel : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        label = window->findChild<QLabel*>("guess_time_label");
        ASSERT_NE(label, nullptr);
    }
    QLabel* label = nullptr;
};

TEST_F(GuessTimeLabel, ShownBesideTheStrengthWhichCountsOnlyCharacterClasses) {
    struct Case {
        QString password;
        const char* level;
        const char* time;
    };
    const Case cases[] = {
        {"password123", "Medium", "Among the most common passwords: guessed at once"},
        {"P@ssword1", "Strong", "Among the most common passwords: guessed at once"},
        {"Password1234567!", "Very Strong", "Among the most common passwords: guessed at once"},
        {"qwertyuiop", "Weak", "Among the most common passwords: guessed at once"},
        {"kx8Bq2", "Medium", "About 18 hours to guess"},
        {"correct horse battery staple", "Medium", "Centuries to guess"},
        {"aB3$xY9!kL2@mN5#pQ8&rT1*", "Very Strong", "Centuries to guess"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        type_password(c.password);
        EXPECT_EQ(ui.strength_label->text(), QString("Password Strength: ") + c.level);
        EXPECT_EQ(label->text(), c.time);
        EXPECT_TRUE(label->isVisible());
    }
    ui.password_input->clear();
    EXPECT_EQ(label->text(), "");
    EXPECT_TRUE(label->isVisible());  // its row stays, for the next password
}

TEST_F(GuessTimeLabel, HiddenWhileDecryptingAndBackWithTheEstimate) {
    type_password("kx8Bq2");
    QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
    EXPECT_FALSE(label->isVisible());
    // The password changes while decrypting: nothing of it is estimated or shown.
    type_password("password123");
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(label->text(), "");
    QTest::mouseClick(ui.encrypt_radio, Qt::LeftButton);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "Among the most common passwords: guessed at once");
}

TEST_F(GuessTimeLabel, ScreenReadersReadTheTimeAndWhoIsAssumed) {
    type_password("kx8Bq2");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "About 18 hours to guess");
    EXPECT_EQ(iface->text(QAccessible::Description),
              "How long an attacker with 8 current graphics cards would take to guess the "
              "password");
}

using SecureDeletionBox = UiTest;

TEST_F(SecureDeletionBox, NamesTheFileSystemWhereOldCopiesMaySurviveOnce) {
    if (!on_tmpfs("/dev/shm")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const QString note = "Files on tmpfs (RAM): old copies of the data may survive";
    struct Case {
        const char* name;
        bool decrypt;
        Button answer;
    };
    for (const Case c :
         {Case{"encrypt, No", false, Button::No}, Case{"decrypt, No", true, Button::No},
          Case{"encrypt, Yes", false, Button::Yes}}) {
        SCOPED_TRACE(c.name);
        const TempDir shm("/dev/shm");
        const std::string dir = shm.path().string();
        write_file(dir + "/a.txt", "first");
        write_file(dir + "/b.txt", "second");
        ASSERT_TRUE(drop_paths(*window, {dir + "/a.txt", dir + "/b.txt"}));
        type_password(STRONG_PASSWORD.c_str());
        if (c.decrypt) QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        ui.shred_check->setChecked(true);
        // Shown in clear, the password is not asked for again.
        if (!c.decrypt) QTest::mouseClick(ui.show_password_btn, Qt::LeftButton);

        ModalScript script;
        script.answer(c.answer);
        // Decrypting plain files fails them; encrypting them succeeds.
        if (c.answer == Button::Yes) script.answer(Button::Ok);
        click_start();
        EXPECT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_TRUE(wait_until([&] { return ui.process_btn->isEnabled(); }));
        ASSERT_GE(script.boxes.size(), 1u);
        const BoxSeen& box = script.boxes[0];
        // The question as it always was, and the file system below it, once for two files.
        EXPECT_EQ(box.title, "Confirm Secure Deletion");
        EXPECT_EQ(box.text,
                  "Original files will be securely deleted and cannot be recovered. Continue?");
        EXPECT_EQ(box.default_button, Button::No);
        // Decrypting, the originals are the containers: said, with their number.
        EXPECT_EQ(box.informative, c.decrypt
                                       ? "The containers are the originals here: all 2 of them are "
                                         "deleted, each once it is decrypted.\n" +
                                             note
                                       : note);
        // Nothing is refused: Yes deletes the originals as ever.
        const bool gone = c.answer == Button::Yes;
        EXPECT_EQ(fs::exists(dir + "/a.txt"), !gone);
        EXPECT_EQ(fs::exists(dir + "/a.txt.enc"), gone);
        restart();
    }
}

}  // namespace
}  // namespace ostrivan::testing
