// Stop, in the progress area, and Esc: during a run they stop it as closing the window
// does (the file in hand abandoned and its input kept, no other begun, files already done
// kept), and the outcome box says how many files were done and that the rest were left as
// they were. Out of a run, Stop cannot be used.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

struct StopCase {
    const char* name;
    bool by_escape;  // else the Stop button
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopARun : public UiTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopARun, AbandonsTheFileInHandKeepsItsInputAndSaysWhatWasDone) {
    const StopCase& c = GetParam();
    auto* stop = window->findChild<QPushButton*>("stop_btn");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());  // no run to stop

    TempDir dir;
    const std::string big = pattern_bytes(8u << 20, 7);  // eight chunks
    write_file(dir / "a.txt", "small");
    write_file(dir / "big.bin", big);
    write_file(dir / "z.txt", "last");
    ASSERT_TRUE(drop_paths(*window, {dir / "a.txt", dir / "big.bin", dir / "z.txt"}));
    type_password("a long enough password");
    RunWatch watch(jobs, RunWatch::file(1));
    ModalScript script;
    script.answer(Button::Ok);
    click_start();
    ASSERT_TRUE(watch.hold_mid_file());
    EXPECT_EQ(outputs_open_for_writing(dir.path()).size(), 1u) << "no output in hand";
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(ui.process_btn->isEnabled());

    if (c.by_escape) {
        QTest::keyClick(window.get(), Qt::Key_Escape);
    } else {
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    // Esc presses the button as a mnemonic does, drawn pressed for a moment first.
    ASSERT_TRUE(wait_until([&] { return ui.status_label->text() == "Stopping..."; }));
    watch.open();
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));

    ASSERT_EQ(script.boxes.size(), 1u);
    const BoxSeen& box = script.boxes[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Operation stopped: 1 of 3 files done, 2 left as they were");
    EXPECT_EQ(box.details.toStdString(), "Interrupted: 1 file\n" + (dir / "big.bin"));
    // Done stays done; the large file's partial output is gone and it is untouched; the
    // last file was never begun.
    EXPECT_EQ(list_names(dir.path()),
              (std::vector<std::string>{"a.txt", "a.txt.enc", "big.bin", "z.txt"}));
    EXPECT_TRUE(read_file(dir / "big.bin") == big);
    // The window is as before the run, the choice and the password kept, START as ever.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(ui.process_btn->isEnabled());
    EXPECT_EQ(ui.status_label->text(), "Ready");
    EXPECT_EQ(shown_files(ui), (QStringList{"a.txt", "big.bin", "z.txt"}));
    EXPECT_EQ(ui.password_input->text(), "a long enough password");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopARun,
                         ::testing::Values(StopCase{"StopButton", false}, StopCase{"Escape", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ostrivan::testing
