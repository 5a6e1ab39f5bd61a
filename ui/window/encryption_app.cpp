// Construction of the main window and its controls.

#include "ui/window/encryption_app.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "core/constants.h"
#include "ui/base/settings_store.h"
#include "ui/base/status_line.h"
#include "ui/password/hidden_text_guard.h"
#include "ui/run/announcer.h"
#include "ui/run/cautions.h"
#include "ui/run/progress_presenter.h"
#include "ui/run/run_controller.h"
#include "ui/selection/selection.h"
#include "ui/window/focus_ring.h"

namespace ostrivan {
namespace {

QLabel* make_label(const QString& text, const QString& family, int size, bool bold) {
    auto* label = new QLabel(text);
    label->setFont(QFont(family, size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

QPushButton* make_button(const QString& text, const char* name, int min_height = 0) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    if (min_height > 0) button->setMinimumHeight(min_height);
    return button;
}

}  // namespace

EncryptionApp::EncryptionApp(QWidget* parent) : QMainWindow(parent) {
    guard_hidden_text();
    settings = std::make_unique<SettingsStore>();
    dark_mode = settings->value("dark_mode", true).toBool();
    selection = std::make_unique<Selection>(*settings);
    init_ui();
    apply_theme();
    if (!settings->problem().isEmpty()) progress->set_status(settings->problem());
}

EncryptionApp::~EncryptionApp() {
    // A run still going on stops before the controls it reports to go.
    delete run;
}

void EncryptionApp::store_settings() {
    if (const QString problem = settings->sync(); !problem.isEmpty()) progress->set_status(problem);
}

void EncryptionApp::init_ui() {
    setWindowTitle(QString("%1 v%2").arg(APP_NAME, VERSION));
    setGeometry(100, 100, 900, 700);
    setAcceptDrops(true);
    create_menu_bar();
    focus_ring_ = new FocusRing(this);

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

    progress_bar = new QProgressBar;
    progress_bar->setObjectName("progress_bar");
    progress_bar->setRange(0, 100);
    progress_bar->setMinimumHeight(25);
    progress_bar->setAccessibleName("Progress");
    layout->addWidget(progress_bar);

    status_label = new StatusLine("Ready");
    status_label->setFont(QFont("Arial", 10));
    status_label->setObjectName("status_label");
    status_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_label);

    process_btn = make_button("START", "process_btn", 45);
    process_btn->setFont(QFont("Arial", 14, QFont::Bold));
    process_btn->setAutoDefault(true);  // Enter on the focused button starts, as Space does
    connect(process_btn, &QPushButton::clicked, this, &EncryptionApp::start_process);
    layout->addWidget(process_btn);
    layout->addStretch();
    announcer_ = new Announcer(content);
    progress = new ProgressPresenter(progress_bar, status_label, announcer_,
                                     core::steady_milliseconds, this);
    run = new RunController(this, progress);
    connect(run, &RunController::running_changed, this,
            [this](bool running) { set_run_controls_enabled(!running); });
    connect(run, &RunController::succeeded, this, [this] {
        clear_files();
        password_input->clear();
        update_password_strength();
    });

    // The rows keep their sizes and scroll when the window is smaller than they are; the
    // control that takes the focus is scrolled into view.
    scroll_area_ = new QScrollArea;
    scroll_area_->setObjectName("scroll_area");
    scroll_area_->setFrameShape(QFrame::NoFrame);
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setWidget(content);
    connect(qApp, &QApplication::focusChanged, this, [this, content](QWidget*, QWidget* now) {
        if (!now || !content->isAncestorOf(now)) return;
        // The whole control, not only its text cursor as the scroll area would do.
        const QPoint centre = now->mapTo(content, now->rect().center());
        scroll_area_->ensureVisible(centre.x(), centre.y(), now->width() / 2 + 20,
                                    now->height() / 2 + 20);
    });
    // Not a stop of its own for Tab: the controls inside it are.
    scroll_area_->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(scroll_area_);
    fit_to_screen(content);
    // Opened with files or without, the password is what is typed first; Enter then
    // starts.
    password_input->setFocus(Qt::OtherFocusReason);
    files_display->setAccessibleDescription(files_description(0));
}

QRect fitted_geometry(QSize wanted, const QRect& room, const QMargins& frame) {
    const QRect inside = room.marginsRemoved(frame);
    const QSize size = wanted.boundedTo(inside.size());
    return {inside.topLeft() + QPoint(std::min(100, inside.width() - size.width()),
                                      std::min(100, inside.height() - size.height())),
            size};
}

void EncryptionApp::fit_to_screen(QWidget* content) {
    // Tall enough to show every row without scrolling where the screen has the room; on a
    // screen smaller than that, the screen's size, and the rows scroll.
    const int needed = content->minimumSizeHint().height() + menuBar()->sizeHint().height();
    wanted_size_ = QSize(width(), std::max(height(), needed));
    // The window manager's frame is known only once the window is shown: until then,
    // leave room for a usual title bar and border, so that the title bar (and with it the
    // means to move and close the window) stays on the screen.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    constexpr int BORDER = 4;
    guessed_frame_ = QMargins(BORDER, title + BORDER, BORDER, BORDER);
    place_in_frame(guessed_frame_);
}

void EncryptionApp::place_in_frame(const QMargins& frame) {
    const QScreen* screen = this->screen();
    if (!screen) {
        resize(wanted_size_);
        return;
    }
    const QRect client = fitted_geometry(wanted_size_, screen->availableGeometry(), frame);
    resize(client.size());
    // move() places the frame as the window manager draws it, whatever its real size:
    // the frame only bounds the window's size.
    move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

void EncryptionApp::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager's frame is known from the move that puts the window into it, the
    // first after it is shown. Where it differs from the guess, the window is fitted
    // again, once: after that the size and the place are the user's.
    if (frame_known_ || !windowHandle()) return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) return;
    frame_known_ = true;
    if (frame != guessed_frame_) place_in_frame(frame);
}

QWidget* EncryptionApp::build_mode_row() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make_label("Operation Mode:", "Arial", 11, true));
    encrypt_radio = new QRadioButton("Encrypt");
    encrypt_radio->setObjectName("encrypt_radio");
    encrypt_radio->setChecked(true);
    decrypt_radio = new QRadioButton("Decrypt");
    decrypt_radio->setObjectName("decrypt_radio");
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    group->addButton(encrypt_radio);
    group->addButton(decrypt_radio);
    connect(encrypt_radio, &QRadioButton::toggled, this, &EncryptionApp::update_options_visibility);
    layout->addWidget(encrypt_radio);
    layout->addWidget(decrypt_radio);
    layout->addStretch();
    return row;
}

QWidget* EncryptionApp::build_password_row() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make_label("Password:", "Arial", 11, true));
    password_input = new QLineEdit;
    password_input->setObjectName("password_input");
    password_input->setEchoMode(QLineEdit::Password);
    password_input->setPlaceholderText("Enter encryption password");
    password_input->setMinimumHeight(30);
    password_input->setAccessibleName("Password");
    password_input->setAccessibleDescription("The password for every file of the run");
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
    // The button's state decides, however it changed: a click, a key, or an assistive
    // tool's toggle action (which sends no click).
    connect(show_password_btn, &QPushButton::toggled, this, &EncryptionApp::set_password_visible);
    layout->addWidget(show_password_btn);
    generate_pwd_btn = make_button("Generate", "generate_pwd_btn");
    connect(generate_pwd_btn, &QPushButton::clicked, this, &EncryptionApp::show_password_generator);
    layout->addWidget(generate_pwd_btn);
    return row;
}

QWidget* EncryptionApp::build_options_box() {
    auto* box = new QGroupBox("Options");
    auto* layout = new QVBoxLayout(box);
    compress_check = new QCheckBox("Compress before encryption (reduces file size)");
    compress_check->setObjectName("compress_check");
    shred_check = new QCheckBox("Securely delete original files after processing");
    shred_check->setObjectName("shred_check");
    // Every container gets a tag and every tag is checked: this box only says so.
    hmac_check = new QCheckBox("Enable integrity verification (HMAC)");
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
    select_files_btn = make_button("Select Files", "select_files_btn", 35);
    select_folder_btn = make_button("Select Folder", "select_folder_btn", 35);
    recent_btn = make_button("Recent Locations", "recent_btn", 35);
    clear_btn = make_button("Clear", "clear_btn", 35);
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
