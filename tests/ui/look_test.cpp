// How the controls look in both themes: disabled ones read as disabled, and the one
// with the keyboard focus stands out. Measured as contrast between colours of the
// rendered controls, so neither fonts nor the style's exact drawing matter.

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>

#include <algorithm>
#include <map>

#include "ui/contrast_support.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

/// The strongest contrast in a picture of a control against its commonest colour (its
/// face, or the window behind it): how plainly its text and marks stand out.
double ink_contrast(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    }
    const QColor face(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first);
    double most = 1.0;
    for (const auto& [rgb, count] : counts) most = std::max(most, contrast(QColor(rgb), face));
    return most;
}

double ink_contrast(QWidget* widget) {
    return ink_contrast(widget->grab().toImage());
}

class Look : public UiTest {
  protected:
    /// Each control that START, the mode or the integrity rule disables, pictured both
    /// ways: enabled, then disabled by the window itself.
    void expect_disabled_look_in(bool dark) {
        choose_theme(*window, dark);
        std::map<std::string, double> enabled;
        for (QWidget* w : std::initializer_list<QWidget*>{ui.process_btn, ui.select_files_btn,
                                                          ui.clear_btn, ui.compress_check}) {
            ASSERT_TRUE(w->isEnabled());
            enabled[w->objectName().toStdString()] = ink_contrast(w);
        }
        ASSERT_TRUE(ui.shred_check->isEnabled());
        enabled["hmac_check"] = ink_contrast(ui.shred_check);  // a box like it, enabled

        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        type_password("password");
        QTest::mouseClick(ui.decrypt_radio, Qt::LeftButton);
        RunWatch watch(jobs, [](int, qint64) { return true; });
        ModalScript script;
        script.answer(QMessageBox::Ok);
        click_start();
        ASSERT_TRUE(watch.wait_held());
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui.process_btn, ui.select_files_btn, ui.clear_btn,
                                             ui.compress_check, ui.hmac_check}) {
            const std::string name = w->objectName().toStdString();
            ASSERT_FALSE(w->isEnabled()) << name;
            const double disabled = ink_contrast(w);
            // Muted to well under half the contrast, yet still there to be seen.
            EXPECT_LT(disabled, enabled[name] / 2) << name;
            EXPECT_GT(disabled, 1.5) << name;
        }
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    }
};

TEST_F(Look, DisabledControlsLookDisabledInTheDarkTheme) {
    expect_disabled_look_in(true);
}

TEST_F(Look, DisabledControlsLookDisabledInTheLightTheme) {
    expect_disabled_look_in(false);
}

/// The share of the pixels `distance` outside the widget's edges, on all four sides,
/// that contrast at least 3:1 with the window colour.
double ring_share(QWidget& window, QWidget* widget, int distance) {
    const QImage image = window.grab().toImage();
    const QColor background = window.palette().color(QPalette::Window);
    const QRect r = QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())
                        .adjusted(-distance, -distance, distance, distance);
    int standing_out = 0, total = 0;
    auto look = [&](int x, int y) {
        ++total;
        standing_out += contrast(image.pixelColor(x, y), background) >= 3.0;
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        look(x, r.top());
        look(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        look(r.left(), y);
        look(r.right(), y);
    }
    return static_cast<double>(standing_out) / total;
}

TEST_F(Look, KeyboardFocusIsRingedInBothThemes) {
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        choose_theme(*window, dark);
        const std::vector<QWidget*> controls = {ui.password_input, ui.encrypt_radio,
                                                ui.compress_check, ui.select_folder_btn,
                                                ui.process_btn};
        for (QWidget* focused : controls) {
            SCOPED_TRACE(focused->objectName().toStdString());
            focused->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == focused; }));
            QCoreApplication::processEvents();
            EXPECT_GT(ring_share(*window, focused, 3), 0.95);
            // The others are not ringed.
            for (QWidget* other : controls) {
                if (other != focused) {
                    EXPECT_LT(ring_share(*window, other, 3), 0.5)
                        << other->objectName().toStdString();
                }
            }
        }
    }
}

/// How the indicator of a radio button or a check box reads on its window: the strongest
/// contrast with the window in its middle half (a mark there, or nothing), and anywhere
/// on it (that it shows at all).
struct IndicatorLook {
    double middle = 1;
    double strongest = 1;
};

IndicatorLook indicator_look(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect area = button->style()->subElementRect(qobject_cast<QRadioButton*>(button)
                                                           ? QStyle::SE_RadioButtonIndicator
                                                           : QStyle::SE_CheckBoxIndicator,
                                                       &option, button);
    const QImage image = button->grab().toImage();
    const QColor window = button->palette().color(QPalette::Window);
    const QRect middle =
        area.adjusted(area.width() / 4, area.height() / 4, -area.width() / 4, -area.height() / 4);
    IndicatorLook look;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double seen = contrast(image.pixelColor(x, y), window);
            look.strongest = std::max(look.strongest, seen);
            if (middle.contains(x, y)) look.middle = std::max(look.middle, seen);
        }
    }
    return look;
}

TEST_F(Look, ChoicesReadAsChosenOrNotAlikeInBothThemes) {
    ClipboardGuard clipboard(core::steady_milliseconds);
    ui.compress_check->setChecked(true);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        choose_theme(*window, dark);
        PasswordGeneratorDialog generator(clipboard, window.get());
        generator.use_special->setChecked(false);
        generator.show();
        QCoreApplication::processEvents();
        struct Choice {
            QAbstractButton* button;
            bool chosen;
        };
        for (const Choice& c :
             {Choice{ui.encrypt_radio, true}, Choice{ui.decrypt_radio, false},
              Choice{ui.compress_check, true}, Choice{ui.shred_check, false},
              Choice{generator.use_digits, true}, Choice{generator.use_special, false}}) {
            SCOPED_TRACE(c.button->objectName().toStdString());
            ASSERT_EQ(c.button->isChecked(), c.chosen);
            const IndicatorLook look = indicator_look(c.button);
            if (c.chosen) {
                EXPECT_GE(look.middle, 3.0);  // a mark that stands out in the middle
            } else {
                EXPECT_LT(look.middle, 1.5);     // nothing in the middle: as the window
                EXPECT_GE(look.strongest, 1.5);  // and an edge to be seen
            }
        }
        // The spin box's arrows stand out from what they are drawn on.
        QSpinBox* spin = generator.length_spin;
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QImage image = spin->grab().toImage();
        for (auto arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect area =
                spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin);
            // The middle of the button, where the arrow is, away from the frame's edges.
            const QRect middle = area.adjusted(area.width() / 4, area.height() / 4,
                                               -area.width() / 4, -area.height() / 4);
            EXPECT_GE(ink_contrast(image.copy(middle)), 3.0)
                << (arrow == QStyle::SC_SpinBoxUp ? "up" : "down");
        }
    }
}

TEST_F(Look, FocusRingFollowsTheFocusedWidgetAndTheRowItSitsIn) {
    ui.password_input->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == ui.password_input; }));
    // The row above grows, so the layout moves the password row down: the row moves,
    // not the field in it.
    const QPoint before = ui.password_input->mapTo(window.get(), QPoint(0, 0));
    QWidget* mode_row = ui.encrypt_radio->parentWidget();
    mode_row->setMinimumHeight(mode_row->height() + 40);
    ASSERT_TRUE(
        wait_until([&] { return ui.password_input->mapTo(window.get(), QPoint(0, 0)) != before; }));
    QCoreApplication::processEvents();
    EXPECT_GT(ring_share(*window, ui.password_input, 3), 0.95);
    // Then the field itself changes size.
    const int width = ui.password_input->width();
    ui.password_input->setMaximumWidth(width - 50);
    ASSERT_TRUE(wait_until([&] { return ui.password_input->width() < width; }));
    QCoreApplication::processEvents();
    EXPECT_GT(ring_share(*window, ui.password_input, 3), 0.95);
}

}  // namespace
}  // namespace ostrivan::testing
