#pragma once
// The main window: selection list, password, options, the run on a worker thread and
// its progress, the recent-locations list and the theme, both kept in the settings.

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/base/clock.h"
#include "core/base/run_events.h"
#include "core/batch/progress.h"
#include "job/crypto_worker.h"
#include "ui/settings_store.h"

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
class StatusLine;

/// A run that ends while the window is not active after this long asks for attention.
inline constexpr qint64 LONG_RUN_MS = 10'000;
/// Screen readers hear the file in hand at most once every 5 s: announcements are this
/// far apart, with room for their delivery to the screen reader taking longer one time
/// than the next (measured with Orca on a busy machine: up to 0.2 s).
inline constexpr qint64 SPOKEN_FILE_INTERVAL_MS = 5'500;

/// The file list's accessible description for `count` entries.
[[nodiscard]] QString files_description(qsizetype count);

/// Widgets carry object names under the names of their fields ("password_input",
/// "process_btn", "light_mode_action", ...), by which tests and tools find them.
/// Where a window of `wanted` size goes on `room` (a screen's available area) with a
/// window-manager frame of `frame` around it: its size bounded so that the frame fits,
/// the frame 100 px in from the top left where there is space. The client area inside
/// that frame.
[[nodiscard]] QRect fitted_geometry(QSize wanted, const QRect& room, const QMargins& frame);

class EncryptionApp : public QMainWindow {
    Q_OBJECT
  public:
    explicit EncryptionApp(QWidget* parent = nullptr);
    ~EncryptionApp() override;

    // Settings and the recent-locations list.
    void load_settings();
    void save_settings();
    void load_recent_files();
    /// Writes the settings file; a failure to write it is told on the status line.
    void store_settings();

    // Controls and the selection list.
    void update_options_visibility();
    /// Flips the eye button; the field follows the button's state (set_password_visible).
    void toggle_password_visibility();
    void select_files();
    void select_folder();
    void clear_files();
    void update_files_display();
    /// Paths given on the command line (or by the file manager): existing ones join the
    /// selection; when every one of them is a container, Decrypt is chosen; those that
    /// do not exist are named in the status line.
    void open_paths(const QStringList& paths);
    void update_password_strength();
    void show_password_generator();

    // The run.
    void start_process();
    void update_progress(int percent, const QString& message);
    /// Follows the job's events: the progress lines in the bar and the status line, the
    /// bar within the file in hand and the run's progress in words, the file in hand
    /// spoken now and then, and the outcome.
    void follow_run(const ostrivan::core::RunEvent& event);
    /// Shows what the run did, as the core decided it: the Success box only when
    /// everything asked for happened, else the Error box with what did not.
    void process_finished(const ostrivan::core::RunOutcome& outcome);

    // Menus, themes, recent-locations dialog.
    void create_menu_bar();
    void apply_theme();
    void set_theme(bool dark);
    void show_recent_locations();
    void load_recent_location(const QString& path, QDialog* dialog);
    void clear_recent_files();

    /// The clock that times the progress text, the spoken file names and the length of a
    /// run (tests and the screenshot tool pass their own).
    void set_progress_clock(core::MillisecondClock clock);
    /// What a long run that ended while the window was not active does with the outcome's
    /// title and text; by default `call_for_attention` (tests pass their own).
    using AttentionCall = std::function<void(const QString& title, const QString& text)>;
    void set_attention_call(AttentionCall call);

  Q_SIGNALS:
    /// A run's job was made and connected and is about to start (for tests and tools that
    /// follow a run through the job's own signals).
    void run_started(ostrivan::CryptoWorker* job);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void init_ui();
    void fit_to_screen(QWidget* content);
    QWidget* build_mode_row();
    QWidget* build_password_row();
    QWidget* build_options_box();
    QWidget* build_selection_buttons();
    /// Adds the paths not chosen yet, in order; the first ones chosen choose the mode.
    /// Returns those added.
    QStringList join_selection(const QStringList& paths);
    /// join_selection, and makes those added the latest recent locations.
    void add_to_selection(const QStringList& paths);
    /// The mode for a selection that was empty and now holds `first_chosen`: Decrypt when
    /// they are all containers, else Encrypt. After that the user's choice stands.
    void choose_mode_for(const QStringList& first_chosen);
    void set_run_controls_enabled(bool enabled);
    void set_password_visible(bool visible);
    [[nodiscard]] bool confirm_password(const QString& password);
    void set_status(const QString& text);
    void speak_file_in_hand(const QString& message);
    void sync_bar_description();
    void reset_progress();
    bool run_in_progress() const;
    bool confirm_stop_for_close();

    bool dark_mode = true;
    QStringList files_to_process;
    QSet<QString> selected_paths;  // files_to_process, to find one among many at once
    QPointer<CryptoWorker> worker;
    std::unique_ptr<SettingsStore> settings;
    QStringList recent_locations;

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

    core::MillisecondClock clock_;
    core::RunProgress progress_;
    core::Mode run_mode_ = core::Mode::encrypt;  // of the run in hand
    AttentionCall attention_call_;
    qint64 run_started_ms_ = 0;
    std::optional<qint64> file_spoken_ms_;  // when the file in hand was last spoken
    bool close_pending_ = false;            // the window closes once the job has stopped
    bool asking_to_close_ = false;
    std::shared_ptr<const core::RunOutcome> held_outcome_;  // arrived while asking
};

}  // namespace ostrivan
