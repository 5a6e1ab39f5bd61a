#pragma once
// The main window: it builds the controls and wires them to the parts that do the work:
// the selection and its recent locations (Selection, RecentLocationsDialog), the run
// (RunController) and what the window shows of its progress (ProgressPresenter), the
// password's aids (GuessTimeLabel, PasswordGeneratorDialog), its fit to the screen
// (WindowFit) and its theme.

#include <QMainWindow>

#include "core/base/mode.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/selection/file_dialog.h"
#include "ui/selection/selection.h"
#include "ui/window/window_seams.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTextEdit;

namespace ostrivan {

class Announcer;
class Background;
class ClipboardGuard;
class FocusRing;
class GuessTimeLabel;
class PasswordField;
class PasswordOriginWatch;
class ProgressPresenter;
class RunController;
class SettingsStore;
class StatusLine;

/// The file list's accessible description for `count` entries.
[[nodiscard]] QString files_description(qsizetype count);

/// Widgets carry object names under the names of their fields ("password_input",
/// "process_btn", "light_mode_action", ...), by which tests and tools find them; the run
/// controller is "run_controller".
class EncryptionApp : public QMainWindow {
    Q_OBJECT
  public:
    /// The program's window takes the default `seams`; tests and tools pass their own.
    explicit EncryptionApp(WindowSeams seams = {}, QWidget* parent = nullptr);
    ~EncryptionApp() override;

    /// Paths given on the command line (or by the file manager), as their bytes: those
    /// that exist join the selection (and, for an empty one, choose the mode); those that
    /// do not are named in the status line.
    void open_paths(const std::vector<std::string>& paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Construction.
    QWidget* build_content();
    QWidget* build_mode_row();
    QWidget* build_password_row();
    QWidget* build_options_box();
    QWidget* build_selection_buttons();
    QWidget* build_progress_row();
    QScrollArea* build_scroll_area(QWidget* content);
    void create_menu_bar();
    /// What the selection tells (its lines, the mode guessed, the guess going on) reaches
    /// the controls.
    void wire_selection();
    /// The run's controls and what the run tells (busy, a password to retype, success).
    void wire_run();

    // The settings file and the theme.
    /// Writes the settings file; a failure to write it is told on the status line.
    void store_settings();
    void set_theme(bool dark);

    // The selection.
    /// Adds the paths not chosen yet; the first ones chosen choose the mode. With
    /// `remember`, those added become the latest recent locations. Paths looked up since
    /// the person's decisions `since` give way to those made meanwhile.
    void add_paths(const std::vector<std::string>& paths, bool remember,
                   std::optional<Selection::Decisions> since = std::nullopt);
    void select(ChooserKind kind);
    void clear_files();
    void update_files_display();
    /// The mode the first files chosen stand for, unless it was chosen meanwhile.
    void take_guessed_mode(core::Mode mode);
    void show_recent_locations();
    void clear_recent_files();

    // The password and the controls a run reads.
    void set_password_visible(bool visible);
    void update_password_strength();
    /// The field's accessible description: what it is for, and when encrypting the
    /// strength and the time to guess, for a screen reader user who asks.
    void update_password_description();
    void show_password_generator();
    void start_process();
    /// Enables what may be used now: during a run (or its preparation) nothing that could
    /// change it but Stop; START also waits for the mode of the first files chosen, and
    /// compression is for encryption. A control disabled with the focus gives it to the
    /// password field.
    void update_run_controls();

    WindowSeams seams_;
    bool dark_mode = true;
    Background* background_ = nullptr;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Selection> selection;
    ProgressPresenter* progress = nullptr;
    RunController* run = nullptr;
    ClipboardGuard* clipboard_ = nullptr;

    QRadioButton* encrypt_radio = nullptr;
    QRadioButton* decrypt_radio = nullptr;
    PasswordField* password_input = nullptr;
    PasswordOriginWatch* password_origin_ = nullptr;
    QPushButton* show_password_btn = nullptr;
    QPushButton* generate_pwd_btn = nullptr;
    QLabel* strength_label = nullptr;
    GuessTimeLabel* guess_time_label_ = nullptr;
    QCheckBox* compress_check = nullptr;
    QCheckBox* shred_check = nullptr;
    QCheckBox* hmac_check = nullptr;
    QPushButton* select_files_btn = nullptr;
    QPushButton* select_folder_btn = nullptr;
    QPushButton* recent_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QTextEdit* files_display = nullptr;
    QProgressBar* progress_bar = nullptr;
    StatusLine* status_label = nullptr;
    QPushButton* process_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QAction* select_files_action = nullptr;
    QAction* light_mode_action = nullptr;
    QAction* dark_mode_action = nullptr;
    FocusRing* focus_ring_ = nullptr;
    Announcer* announcer_ = nullptr;
};

}  // namespace ostrivan
