#pragma once
// The main window: it builds the controls and wires them to the parts that do the work:
// the selection and its recent locations (Selection), the run (RunController) and what
// the window shows of its progress (ProgressPresenter). The theme and the settings file
// are the window's own.

#include <QMainWindow>
#include <QMargins>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

#include "ui/selection/file_dialog.h"

class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTextEdit;

namespace ostrivan {

class Announcer;
class FocusRing;
class GuessTimeLabel;
class ProgressPresenter;
class RunController;
class Selection;
class SettingsStore;
class StatusLine;

/// The file list's accessible description for `count` entries.
[[nodiscard]] QString files_description(qsizetype count);

/// Where a window of `wanted` size goes on `room` (a screen's available area) with a
/// window-manager frame of `frame` around it: its size bounded so that the frame fits,
/// the frame 100 px in from the top left where there is space. The client area inside
/// that frame.
[[nodiscard]] QRect fitted_geometry(QSize wanted, const QRect& room, const QMargins& frame);

/// Widgets carry object names under the names of their fields ("password_input",
/// "process_btn", "light_mode_action", ...), by which tests and tools find them; the run
/// controller is "run_controller".
class EncryptionApp : public QMainWindow {
    Q_OBJECT
  public:
    explicit EncryptionApp(QWidget* parent = nullptr);
    ~EncryptionApp() override;

    /// Paths given on the command line (or by the file manager), as their bytes: those
    /// that exist join the selection (and, for an empty one, choose the mode); those that
    /// do not are named in the status line.
    void open_paths(const std::vector<std::string>& paths);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // Construction.
    void init_ui();
    void fit_to_screen(QWidget* content);
    /// Sizes the window to the screen with a frame of `frame` around it, and places the
    /// frame.
    void place_in_frame(const QMargins& frame);
    QWidget* build_mode_row();
    QWidget* build_password_row();
    QWidget* build_options_box();
    QWidget* build_selection_buttons();
    void create_menu_bar();

    // The settings file and the theme.
    /// Writes the settings file; a failure to write it is told on the status line.
    void store_settings();
    void apply_theme();
    void set_theme(bool dark);

    // The selection.
    /// Adds the paths not chosen yet; the first ones chosen choose the mode. With
    /// `remember`, those added become the latest recent locations.
    void add_paths(const std::vector<std::string>& paths, bool remember);
    void select(ChooserKind kind);
    void clear_files();
    void update_files_display();
    void show_recent_locations();
    void load_recent_location(const QString& path, QDialog* dialog);
    void clear_recent_files();

    // The password and the controls a run reads.
    void update_options_visibility();
    void set_password_visible(bool visible);
    void update_password_strength();
    void show_password_generator();
    void start_process();
    void set_run_controls_enabled(bool enabled);

    bool dark_mode = true;
    QSize wanted_size_;       // every row shown, where the screen has the room
    QMargins guessed_frame_;  // until the window manager's is known
    bool frame_known_ = false;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Selection> selection;
    ProgressPresenter* progress = nullptr;
    RunController* run = nullptr;

    QRadioButton* encrypt_radio = nullptr;
    QRadioButton* decrypt_radio = nullptr;
    QLineEdit* password_input = nullptr;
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
    QAction* light_mode_action = nullptr;
    QAction* dark_mode_action = nullptr;
    FocusRing* focus_ring_ = nullptr;
    QScrollArea* scroll_area_ = nullptr;
    Announcer* announcer_ = nullptr;
};

}  // namespace ostrivan
