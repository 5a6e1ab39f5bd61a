// Construction of the main window: its controls, their wiring, the menus and the theme.

#include "ui/window/encryption_app.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "core/constants.h"
#include "ui/base/background.h"
#include "ui/base/settings_store.h"
#include "ui/base/status_line.h"
#include "ui/password/clipboard_guard.h"
#include "ui/password/guess_time_label.h"
#include "ui/password/hidden_text_guard.h"
#include "ui/password/password_field.h"
#include "ui/password/password_origin.h"
#include "ui/run/announcer.h"
#include "ui/run/progress_presenter.h"
#include "ui/run/run_controller.h"
#include "ui/selection/selection.h"
#include "ui/window/focus_ring.h"
#include "ui/window/theme.h"
#include "ui/window/window_fit.h"

namespace ostrivan {
namespace {

QLabel* make_label(const QString& text, const QString& family, int size, bool bold) {
    auto* label = new QLabel(text);
    label->setFont(QFont(family, size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

const char LOOKING_AT_CHOSEN[] = "Looking at the chosen files...";

QPushButton* make_button(const QString& text, const char* name, int min_height = 0) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    if (min_height > 0) button->setMinimumHeight(min_height);
    return button;
}

}  // namespace

EncryptionApp::EncryptionApp(WindowSeams seams, QWidget* parent)
    : QMainWindow(parent), seams_(std::move(seams)) {
    guard_hidden_text();
    clipboard_ = new ClipboardGuard(seams_.clock, this);
    background_ = new Background(seams_.around_disk_look, this);
    background_->setObjectName("background");
    settings = std::make_unique<SettingsStore>();
    dark_mode = settings->value("dark_mode", true).toBool();
    selection = std::make_unique<Selection>(*settings, *background_);

    setWindowTitle(QString("%1 v%2").arg(APP_NAME, VERSION));
    setGeometry(100, 100, 900, 700);
    setAcceptDrops(true);
    create_menu_bar();
    focus_ring_ = new FocusRing(this);

    QWidget* content = build_content();
    progress = new ProgressPresenter(progress_bar, status_label, announcer_, seams_.clock, this);
    run = new RunController(this, progress, *background_, *clipboard_, seams_.clock, seams_.run);
    wire_selection();
    wire_run();
    setCentralWidget(build_scroll_area(content));
    // Tall enough to show every row without scrolling where the screen has the room; on a
    // screen smaller than that, the screen's size, and the rows scroll.
    const int needed = content->minimumSizeHint().height() + menuBar()->sizeHint().height();
    new WindowFit(this, QSize(width(), std::max(height(), needed)));
    // Opened with files or without, the password is what is typed first; Enter then
    // starts.
    password_input->setFocus(Qt::OtherFocusReason);
    files_display->setAccessibleDescription(files_description(0));

    apply_theme(*this, *progress_bar, dark_mode);
    focus_ring_->set_colour(focus_ring_colour(dark_mode));
    if (!settings->problem().isEmpty()) progress->set_status(settings->problem());
}

void EncryptionApp::wire_selection() {
    connect(selection.get(), &Selection::lines_changed, this, &EncryptionApp::update_files_display);
    connect(selection.get(), &Selection::mode_guessed, this, &EncryptionApp::take_guessed_mode);
    connect(selection.get(), &Selection::guessing_changed, this, [this](bool guessing) {
        // Why START waits, while it does.
        if (guessing) {
            progress->set_status(LOOKING_AT_CHOSEN);
        } else if (status_label->text() == LOOKING_AT_CHOSEN) {
            progress->set_status("Ready");
        }
        update_run_controls();
    });
}

void EncryptionApp::wire_run() {
    // Compression is offered with the mode that uses it.
    connect(encrypt_radio, &QRadioButton::toggled, this, &EncryptionApp::update_run_controls);
    connect(run, &RunController::busy_changed, this, [this](bool busy) {
        // Keys typed ahead while the run starts (a screen reader may speak them late) stay
        // in the password field, read-only now: never in a control that would take the
        // focus from a disabled one and speak them in clear.
        if (busy) password_input->setFocus(Qt::OtherFocusReason);
        update_run_controls();
    });
    connect(run, &RunController::password_to_retype, this, [this] {
        // Straight back to the field, its text selected: typing replaces it.
        activateWindow();
        password_input->setFocus(Qt::OtherFocusReason);
        password_input->selectAll();
    });
    connect(stop_btn, &QPushButton::clicked, run, &RunController::stop);
    connect(run, &RunController::succeeded, this, [this] {
        clear_files();
        password_input->forget();
        // The next password is hidden as it is typed, whatever showed this one.
        show_password_btn->setChecked(false);
        update_password_strength();
    });
    // After the outcome, typing goes on in the password field: a password to correct
    // replaces the one selected.
    connect(run, &RunController::outcome_read, this, [this] {
        password_input->setFocus(Qt::OtherFocusReason);
        password_input->selectAll();
    });
}

EncryptionApp::~EncryptionApp() {
    // A run still going on stops before the controls it reports to go.
    delete run;
}

void EncryptionApp::store_settings() {
    if (const QString problem = settings->sync(); !problem.isEmpty()) progress->set_status(problem);
}

void EncryptionApp::set_theme(bool dark) {
    dark_mode = dark;
    light_mode_action->setChecked(!dark);
    dark_mode_action->setChecked(dark);
    settings->setValue("dark_mode", dark_mode);
    store_settings();
    apply_theme(*this, *progress_bar, dark_mode);
    focus_ring_->set_colour(focus_ring_colour(dark_mode));
    update_password_strength();  // the level's colour for this theme
}

void EncryptionApp::create_menu_bar() {
    // Alt+F, Alt+V and Alt+T open the menus; the titles read "File", "View" and "Tools".
    // Every entry has a mnemonic of its own within its menu.
    QMenu* file_menu = menuBar()->addMenu("&File");
    select_files_action =
        file_menu->addAction("&Select Files", this, [this] { select(ChooserKind::files); });
    select_files_action->setObjectName("select_files_action");
    select_files_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    file_menu->addAction("&Recent Locations", this, &EncryptionApp::show_recent_locations)
        ->setObjectName("recent_locations_action");
    file_menu->addSeparator();
    // Ctrl+Q closes the window as Exit and its close button do: a run asks first.
    QAction* exit = file_menu->addAction("E&xit", this, &QWidget::close);
    exit->setObjectName("exit_action");
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view_menu = menuBar()->addMenu("&View");
    light_mode_action = view_menu->addAction("&Light Mode", this, [this] { set_theme(false); });
    light_mode_action->setObjectName("light_mode_action");
    light_mode_action->setCheckable(true);
    light_mode_action->setChecked(!dark_mode);
    dark_mode_action = view_menu->addAction("&Dark Mode", this, [this] { set_theme(true); });
    dark_mode_action->setObjectName("dark_mode_action");
    dark_mode_action->setCheckable(true);
    dark_mode_action->setChecked(dark_mode);

    QMenu* tools_menu = menuBar()->addMenu("&Tools");
    tools_menu->addAction("&Password Generator", this, &EncryptionApp::show_password_generator)
        ->setObjectName("password_generator_action");
    tools_menu->addSeparator();
    tools_menu->addAction("&Clear Recent History", this, &EncryptionApp::clear_recent_files)
        ->setObjectName("clear_recent_action");
}

QWidget* EncryptionApp::build_content() {
    auto* content = new QWidget;
    content->setObjectName("window_content");
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* title = make_label(APP_NAME, "Courier", 24, true);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(build_mode_row());
    layout->addWidget(build_password_row());
    strength_label = make_label("Password Strength: None", "Arial", 9, false);
    strength_label->setObjectName("strength_label");
    layout->addWidget(strength_label);
    guess_time_label_ = new GuessTimeLabel(password_input, encrypt_radio);
    layout->addWidget(guess_time_label_);
    // After the label has followed the mode: the field's description says what it shows.
    connect(encrypt_radio, &QRadioButton::toggled, this,
            &EncryptionApp::update_password_description);
    update_password_description();
    layout->addWidget(build_options_box());
    layout->addWidget(build_selection_buttons());

    auto* drop_label = make_label("Drag & Drop Files/Folders Here", "Arial", 12, true);
    drop_label->setAlignment(Qt::AlignCenter);
    drop_label->setMinimumHeight(60);
    drop_label->setFrameStyle(QFrame::Panel);
    layout->addWidget(drop_label);
    layout->addWidget(make_label("Files to Process:", "Arial", 10, true));

    files_display = new QTextEdit;
    files_display->setObjectName("files_display");
    files_display->setReadOnly(true);
    files_display->setMaximumHeight(100);
    files_display->setAccessibleName("Files to process");
    layout->addWidget(files_display);

    layout->addWidget(build_progress_row());

    status_label = new StatusLine("Ready");
    status_label->setFont(QFont("Arial", 10));
    status_label->setObjectName("status_label");
    status_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label);

    process_btn = make_button("&START", "process_btn", 45);
    process_btn->setFont(QFont("Arial", 14, QFont::Bold));
    process_btn->setAutoDefault(true);  // Enter on the focused button starts, as Space does
    connect(process_btn, &QPushButton::clicked, this, &EncryptionApp::start_process);
    layout->addWidget(process_btn);
    layout->addStretch();
    announcer_ = new Announcer(content);
    return content;
}

QWidget* EncryptionApp::build_progress_row() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    progress_bar = new QProgressBar;
    progress_bar->setObjectName("progress_bar");
    progress_bar->setRange(0, 100);
    progress_bar->setMinimumHeight(25);
    progress_bar->setAccessibleName("Progress");
    layout->addWidget(progress_bar, 1);
    // Usable during a run only: it stops the run as closing the window does.
    stop_btn = make_button("Stop", "stop_btn");
    stop_btn->setAccessibleDescription("Stops the run: the file in hand is left as it was");
    // Its key is Esc, as for a dialog's Cancel: each letter of its name is another
    // control's mnemonic.
    stop_btn->setShortcut(QKeySequence(Qt::Key_Escape));
    stop_btn->setAccessibleName("Stop");
    stop_btn->setToolTip("Stop the run (Esc)");
    stop_btn->setEnabled(false);
    layout->addWidget(stop_btn);
    return row;
}

QScrollArea* EncryptionApp::build_scroll_area(QWidget* content) {
    // The rows keep their sizes and scroll when the window is smaller than they are; the
    // control that takes the focus is scrolled into view.
    auto* scroll_area = new QScrollArea;
    scroll_area->setObjectName("scroll_area");
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setWidgetResizable(true);
    scroll_area->setWidget(content);
    connect(qApp, &QApplication::focusChanged, scroll_area,
            [scroll_area, content](QWidget*, QWidget* now) {
                if (!now || !content->isAncestorOf(now)) return;
                // The whole control, not only its text cursor as the scroll area would do.
                const QPoint centre = now->mapTo(content, now->rect().center());
                scroll_area->ensureVisible(centre.x(), centre.y(), now->width() / 2 + 20,
                                           now->height() / 2 + 20);
            });
    // Not a stop of its own for Tab: the controls inside it are.
    scroll_area->setFocusPolicy(Qt::NoFocus);
    return scroll_area;
}

QWidget* EncryptionApp::build_mode_row() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make_label("Operation Mode:", "Arial", 11, true));
    // Mnemonics in the window: Alt+E, D, P, H (the eye), G, C, O, M, I, R, L, A and S,
    // apart from the menus' F, V and T.
    encrypt_radio = new QRadioButton("&Encrypt");
    encrypt_radio->setObjectName("encrypt_radio");
    encrypt_radio->setChecked(true);
    decrypt_radio = new QRadioButton("&Decrypt");
    decrypt_radio->setObjectName("decrypt_radio");
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    group->addButton(encrypt_radio);
    group->addButton(decrypt_radio);
    // A mode chosen by hand stands, over a guess still on its way.
    for (QRadioButton* radio : {encrypt_radio, decrypt_radio}) {
        connect(radio, &QRadioButton::clicked, this, [this] { selection->keep_chosen_mode(); });
    }
    layout->addWidget(encrypt_radio);
    layout->addWidget(decrypt_radio);
    layout->addStretch();
    return row;
}

QWidget* EncryptionApp::build_password_row() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = make_label("&Password:", "Arial", 11, true);
    layout->addWidget(label);
    password_input = new PasswordField;
    label->setBuddy(password_input);
    password_input->setObjectName("password_input");
    password_input->setPlaceholderText("Enter encryption password");
    password_input->setMinimumHeight(30);
    password_input->setAccessibleName("Password");
    password_origin_ = new PasswordOriginWatch(password_input);
    connect(password_input, &QLineEdit::textChanged, this,
            &EncryptionApp::update_password_strength);
    connect(password_input, &QLineEdit::returnPressed, this, &EncryptionApp::start_process);
    layout->addWidget(password_input);

    show_password_btn = make_button(QString::fromUtf8("\U0001F441"), "show_password_btn");
    // The glyph as tall as the field's text, so that it can be made out.
    QFont eye = show_password_btn->font();
    eye.setPixelSize(password_input->fontMetrics().height());
    show_password_btn->setFont(eye);
    show_password_btn->setMaximumWidth(std::max(40, 2 * show_password_btn->fontMetrics().height()));
    // Checked while the password shows in clear; its name says what a press does.
    show_password_btn->setCheckable(true);
    show_password_btn->setAccessibleName("Show password");
    show_password_btn->setAccessibleDescription("Shows or hides the password as it is typed");
    // Its face is a symbol, which has no letter to underline: Alt+H all the same.
    show_password_btn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_H));
    show_password_btn->setToolTip("Show or hide the password (Alt+H)");
    // The button's state decides, however it changed: a click, a key, or an assistive
    // tool's toggle action (which sends no click).
    connect(show_password_btn, &QPushButton::toggled, this, &EncryptionApp::set_password_visible);
    layout->addWidget(show_password_btn);
    generate_pwd_btn = make_button("&Generate", "generate_pwd_btn");
    connect(generate_pwd_btn, &QPushButton::clicked, this, &EncryptionApp::show_password_generator);
    layout->addWidget(generate_pwd_btn);
    return row;
}

QWidget* EncryptionApp::build_options_box() {
    auto* box = new QGroupBox("Options");
    auto* layout = new QVBoxLayout(box);
    compress_check = new QCheckBox("&Compress before encryption (reduces file size)");
    compress_check->setObjectName("compress_check");
    shred_check = new QCheckBox("Securely delete &original files after processing");
    shred_check->setObjectName("shred_check");
    // Every container gets a tag and every tag is checked: this box only says so.
    hmac_check = new QCheckBox("Enable integrity verification (H&MAC)");
    hmac_check->setObjectName("hmac_check");
    hmac_check->setChecked(true);
    hmac_check->setEnabled(false);
    layout->addWidget(compress_check);
    layout->addWidget(shred_check);
    layout->addWidget(hmac_check);
    return box;
}

QWidget* EncryptionApp::build_selection_buttons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    select_files_btn = make_button("Select F&iles", "select_files_btn", 35);
    select_folder_btn = make_button("Select Folde&r", "select_folder_btn", 35);
    recent_btn = make_button("Recent &Locations", "recent_btn", 35);
    clear_btn = make_button("Cle&ar", "clear_btn", 35);
    connect(select_files_btn, &QPushButton::clicked, this, [this] { select(ChooserKind::files); });
    connect(select_folder_btn, &QPushButton::clicked, this,
            [this] { select(ChooserKind::folder); });
    connect(recent_btn, &QPushButton::clicked, this, &EncryptionApp::show_recent_locations);
    connect(clear_btn, &QPushButton::clicked, this, &EncryptionApp::clear_files);
    for (auto* button : {select_files_btn, select_folder_btn, recent_btn, clear_btn}) {
        layout->addWidget(button);
    }
    return row;
}

}  // namespace ostrivan
