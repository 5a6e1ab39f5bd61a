// What a run started from the window leaves in the process's memory: no copy of the
// password in any encoding, nor spread out as a text field's undo history keeps it, and
// nothing of the file's data; while the outcome box is open, too, and after a run stopped
// halfway. The password is never written down whole by the test (which would be a copy):
// it is typed key by key, and looked for through a function of the position.

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <array>
#include <fstream>

#include "core/batch/batch.h"
#include "core/crypto/secure_bytes.h"
#include "heap_scan.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

/// Characters of the password, as the test types it; long enough that a freed block
/// keeps most of it past the allocator's own pointers.
constexpr std::size_t LENGTH = 48;

/// The bytes of the file's data: a marker no other memory holds.
std::uint8_t data_byte(std::size_t i) {
    return static_cast<std::uint8_t>("~FILE-DATA-MARKER~"[i % 18]);
}

/// A file of `blocks` blocks of 4 KiB of the marked data, written from the stack (which
/// the scan leaves out), so the test keeps no copy of it in its heap.
void write_marked_file(const std::string& path, int blocks) {
    std::array<char, 4096> block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(data_byte(i));
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < blocks; ++i) out.write(block.data(), block.size());
}

/// The password of a case: the test's own (secret_char), or one the generator drew,
/// kept on the stack (which the scan leaves out).
struct Secret {
    std::array<char16_t, 64> chars{};
    std::size_t length = 0;

    char16_t at(std::size_t i) const { return chars[i]; }
    std::uint8_t utf8(std::size_t i) const { return static_cast<std::uint8_t>(chars[i]); }
    std::uint8_t utf16(std::size_t i) const {
        return i % 2 ? std::uint8_t{0} : static_cast<std::uint8_t>(chars[i / 2]);
    }
    std::uint8_t ucs4(std::size_t i) const {
        return i % 4 ? std::uint8_t{0} : static_cast<std::uint8_t>(chars[i / 4]);
    }
};

Secret own_secret() {
    Secret secret;
    secret.length = LENGTH;
    for (std::size_t i = 0; i < LENGTH; ++i)
        secret.chars[i] = static_cast<char16_t>(secret_char(i));
    return secret;
}

/// Types `secret` into `field` key by key, as a person does.
void type_secret(QWidget* field, const Secret& secret) {
    for (std::size_t i = 0; i < secret.length; ++i) {
        QTest::keyClick(field, static_cast<char>(secret.at(i)));
    }
}

/// What is left of the secret and of the file's data in the heap. The middle of the
/// secret is looked for: the allocator may have written over a freed block's start.
struct Left {
    int utf8 = 0, utf16 = 0, ucs4 = 0, spread = 0, data = 0;
    bool operator==(const Left&) const = default;

    /// What is left beside the password field while it holds the password: its text, the
    /// copy it draws in clear and its undo history are its own.
    Left beside_the_field() const {
        Left beside = *this;
        beside.utf16 = beside.spread = 0;
        return beside;
    }
};

void PrintTo(const Left& left, std::ostream* os) {
    *os << "UTF-8 " << left.utf8 << ", UTF-16 " << left.utf16 << ", UCS-4 " << left.ucs4
        << ", spread " << left.spread << ", data " << left.data;
}

Left left_in_heap(const Secret& s) {
    const std::size_t n = s.length;
    Left left;
    left.utf8 =
        copies_in_heap([&](std::size_t i) { return s.utf8(i); }, n / 6, n * 2 / 3, nullptr, 0);
    left.utf16 =
        copies_in_heap([&](std::size_t i) { return s.utf16(i); }, n / 3, n * 4 / 3, nullptr, 0);
    left.ucs4 =
        copies_in_heap([&](std::size_t i) { return s.ucs4(i); }, n * 2 / 3, n * 8 / 3, nullptr, 0);
    left.spread = spread_copies_in_heap([&](std::size_t i) { return s.at(i); }, n / 4, n / 2);
    left.data = copies_in_heap(data_byte, 0, 72, nullptr, 0);
    return left;
}

enum class How { typed, typed_twice, drawn_by_generator };

struct SecretCase {
    const char* name;
    How how;
    core::Mode mode;
    bool stop_halfway;
};

void PrintTo(const SecretCase& c, std::ostream* os) {
    *os << c.name;
}

class SecretMemory : public UiTest, public ::testing::WithParamInterface<SecretCase> {};

TEST_P(SecretMemory, ARunFromTheWindowLeavesNothingOfThePasswordNorOfTheData) {
    if (!HEAP_SCAN_WORKS) GTEST_SKIP() << "the sanitizers' allocators hide freed blocks";
    const SecretCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "data.bin";
    // Large enough to be stopped in the middle of, in several chunks.
    write_marked_file(file, c.stop_halfway ? 2048 : 256);
    Secret secret = own_secret();
    if (c.mode == core::Mode::decrypt) {
        // The container, made by the core with the password in memory that wipes itself.
        core::SecureBytes password(LENGTH);
        for (std::size_t i = 0; i < LENGTH; ++i) password.data()[i] = secret.utf8(i);
        const core::RunOutcome made =
            core::run_batch({{file}, core::Mode::encrypt, {}, password.span()}, {});
        ASSERT_TRUE(made.success());
        fs::remove(file);
    }
    ASSERT_TRUE(drop_paths(*window, {c.mode == core::Mode::decrypt ? file + ".enc" : file}));
    QTest::mouseClick(c.mode == core::Mode::decrypt ? ui.decrypt_radio : ui.encrypt_radio,
                      Qt::LeftButton);

    if (c.how == How::drawn_by_generator) {
        ModalScript script;
        script.then([&](QWidget* modal) {
            auto* generator = qobject_cast<PasswordGeneratorDialog*>(modal);
            ASSERT_NE(generator, nullptr);
            secret.length = static_cast<std::size_t>(generator->generated_password.size());
            for (std::size_t i = 0; i < secret.length; ++i) {
                secret.chars[i] =
                    generator->generated_password.at(static_cast<qsizetype>(i)).unicode();
            }
            generator->accept();
        });
        QTest::mouseClick(ui.generate_pwd_btn, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        ASSERT_EQ(ui.password_input->echoMode(), QLineEdit::Normal);
    } else {
        type_secret(ui.password_input, secret);
    }
    ASSERT_EQ(ui.password_input->text().size(), static_cast<qsizetype>(secret.length));
    {
        SCOPED_TRACE("typed");
        EXPECT_EQ(left_in_heap(secret).beside_the_field(), Left{});
    }

    RunWatch watch(jobs, c.stop_halfway ? RunWatch::file(0) : RunWatch::HoldWhen());
    ModalScript script;
    if (c.how == How::typed_twice) {
        click_check_box(ui.shred_check);
        script.then([&](QWidget* modal) {
            auto* again = modal->findChild<QLineEdit*>("confirm_password_input");
            ASSERT_NE(again, nullptr);
            type_secret(again, secret);
            QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        });
        script.answer(Button::Yes);
    }
    if (c.stop_halfway) {
        // Stopped in the middle of the file: the outcome box says so, the job still exists
        // while it is read, and the password stays in its field afterwards.
        script.then([&](QWidget* modal) {
            SCOPED_TRACE("the outcome box of the stopped run open");
            EXPECT_EQ(record_box(modal).title, "Error");
            EXPECT_EQ(left_in_heap(secret).beside_the_field(), Left{});
            QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->button(Button::Ok),
                              Qt::LeftButton);
        });
        click_start();
        ASSERT_TRUE(watch.hold_mid_file());
        QTest::mouseClick(window->findChild<QPushButton*>("stop_btn"), Qt::LeftButton);
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_FALSE(fs::exists(file + ".enc"));
        SCOPED_TRACE("stopped");
        EXPECT_EQ(ui.password_input->text().size(), static_cast<qsizetype>(secret.length));
        EXPECT_EQ(left_in_heap(secret).beside_the_field(), Left{});
    } else {
        // While the outcome is read, the job still exists; the field still holds the
        // password until the Success box is closed.
        script.then([&](QWidget* modal) {
            SCOPED_TRACE("the outcome box open");
            EXPECT_EQ(record_box(modal).title, "Success");
            EXPECT_EQ(left_in_heap(secret).beside_the_field(), Left{});
            QTest::mouseClick(qobject_cast<QMessageBox*>(modal)->button(Button::Ok),
                              Qt::LeftButton);
        });
        click_start();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(ui.password_input->text(), "");
        SCOPED_TRACE("after the run");
        EXPECT_EQ(left_in_heap(secret), Left{});
    }
    window.reset();
    SCOPED_TRACE("the window gone");
    EXPECT_EQ(left_in_heap(secret), Left{});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecretMemory,
    ::testing::Values(SecretCase{"TypedHidden", How::typed, core::Mode::encrypt, false},
                      SecretCase{"TypedAgainBeforeDeletingTheOriginals", How::typed_twice,
                                 core::Mode::encrypt, false},
                      SecretCase{"DrawnByTheGeneratorShownInClear", How::drawn_by_generator,
                                 core::Mode::encrypt, false},
                      SecretCase{"Decrypting", How::typed, core::Mode::decrypt, false},
                      SecretCase{"StoppedHalfway", How::typed, core::Mode::encrypt, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ostrivan::testing
