#pragma once
// The main window: selection list, password, options, the run on a worker thread and
// its progress, the recent-locations list and the theme, both kept in the settings.

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include <memory>

#include "job/crypto_worker.h"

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
    void process_finished(bool success, const QString& message);

    // Menus, themes, recent-locations dialog.
    void create_menu_bar();
    void apply_theme();
    void set_theme(bool dark);
    void show_recent_locations();
    void load_recent_location(const QString& path, QDialog* dialog);
    void clear_recent_files();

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
    void show_file_progress(int index, int count, qint64 done, qint64 size);

    bool close_pending_ = false;  // the window closes once the job has stopped
};

}  // namespace ostrivan
