#pragma once
// The main window: selection list, password, options, the run on a worker thread and
// its progress, the recent-locations list and the theme, both kept in the settings.

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include "job/crypto_worker.h"
#include "ui/run_progress.h"

class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace ostrivan {

class FocusRing;

/// Widgets carry object names under the names of their fields ("password_input",
/// "process_btn", "light_mode_action", ...), by which tests and tools find them.
class EncryptionApp : public QMainWindow {
    Q_OBJECT
  public:
    explicit EncryptionApp(QWidget* parent = nullptr);
    ~EncryptionApp() override;

    // Settings and the recent-locations list.
    void load_settings();
    void save_settings();
    void load_recent_files();
    void add_recent_location(const QString& path);

    // Controls and the selection list.
    void update_options_visibility();
    void toggle_password_visibility();
    void select_files();
    void select_folder();
    void clear_files();
    void update_files_display();
    void update_password_strength();
    void show_password_generator();

    // The run.
    void start_process();
    void update_progress(int percent, const QString& message);
    /// Follows the job's `file_progress`: moves the bar within the share of the file in
    /// hand and, for a long file, shows where the run stands in the bar's text.
    void update_file_progress(int index, int count, qint64 done, qint64 size);
    void process_finished(bool success, const QString& message);

    // Menus, themes, recent-locations dialog.
    void create_menu_bar();
    void apply_theme();
    void set_theme(bool dark);
    void show_recent_locations();
    void load_recent_location(const QString& path, QDialog* dialog);
    void clear_recent_files();

    /// The clock that times the progress text (tests and the screenshot tool pass their own).
    void set_progress_clock(MillisecondClock clock);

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
    QWidget* build_mode_row();
    QWidget* build_password_row();
    QWidget* build_options_box();
    QWidget* build_selection_buttons();
    void add_to_selection(const QString& path);
    void set_run_controls_enabled(bool enabled);
    void set_status(const QString& text);
    /// Follows the job's `progress_report`: the file in hand and the failures of the run.
    void note_report(const ProgressReport& report);
    void reset_progress();
    bool run_in_progress() const;
    bool confirm_stop_for_close();

    bool dark_mode = true;
    QStringList files_to_process;
    QPointer<CryptoWorker> worker;
    std::unique_ptr<QSettings> settings;
    QStringList recent_locations;

    QRadioButton* encrypt_radio = nullptr;
    QRadioButton* decrypt_radio = nullptr;
    QLineEdit* password_input = nullptr;
    QPushButton* show_password_btn = nullptr;
    QPushButton* generate_pwd_btn = nullptr;
    QLabel* strength_label = nullptr;
    QCheckBox* compress_check = nullptr;
    QCheckBox* shred_check = nullptr;
    QCheckBox* hmac_check = nullptr;
    QPushButton* select_files_btn = nullptr;
    QPushButton* select_folder_btn = nullptr;
    QPushButton* recent_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QTextEdit* files_display = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* process_btn = nullptr;
    QAction* light_mode_action = nullptr;
    QAction* dark_mode_action = nullptr;
    FocusRing* focus_ring_ = nullptr;

    RunProgressText progress_text_;
    QString file_in_hand_;        // display name of the file being worked on
    QStringList failures_;        // the failure reports of the current run, one per file
    bool close_pending_ = false;  // the window closes once the job has stopped
    bool asking_to_close_ = false;
    std::optional<std::pair<bool, QString>> held_outcome_;  // arrived while asking
};

}  // namespace ostrivan
