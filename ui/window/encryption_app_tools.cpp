// The menu bar, the themes, the recent-locations dialog and the password aids.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "job/path_text.h"
#include "ui/base/message_box.h"
#include "ui/base/settings_store.h"
#include "ui/password/password_generator_dialog.h"
#include "ui/password/password_strength.h"
#include "ui/run/announcer.h"
#include "ui/run/cautions.h"
#include "ui/selection/selection.h"
#include "ui/window/encryption_app.h"
#include "ui/window/focus_ring.h"
#include "ui/window/theme.h"

namespace ostrivan {
namespace {

const char NO_RECENT_LOCATIONS[] = "No recent locations";

}  // namespace

void EncryptionApp::create_menu_bar() {
    // Alt+F, Alt+V and Alt+T open the menus; the titles read "File", "View" and "Tools".
    QMenu* file_menu = menuBar()->addMenu("&File");
    file_menu->addAction("Recent Locations", this, &EncryptionApp::show_recent_locations)
        ->setObjectName("recent_locations_action");
    file_menu->addSeparator();
    file_menu->addAction("Exit", this, &QWidget::close);

    QMenu* view_menu = menuBar()->addMenu("&View");
    light_mode_action = view_menu->addAction("Light Mode", this, [this] { set_theme(false); });
    light_mode_action->setObjectName("light_mode_action");
    light_mode_action->setCheckable(true);
    light_mode_action->setChecked(!dark_mode);
    dark_mode_action = view_menu->addAction("Dark Mode", this, [this] { set_theme(true); });
    dark_mode_action->setObjectName("dark_mode_action");
    dark_mode_action->setCheckable(true);
    dark_mode_action->setChecked(dark_mode);

    QMenu* tools_menu = menuBar()->addMenu("&Tools");
    tools_menu->addAction("Password Generator", this, &EncryptionApp::show_password_generator)
        ->setObjectName("password_generator_action");
    tools_menu->addSeparator();
    tools_menu->addAction("Clear Recent History", this, &EncryptionApp::clear_recent_files)
        ->setObjectName("clear_recent_action");
}

void EncryptionApp::apply_theme() {
    const QPalette palette = theme_palette(this->palette(), dark_mode);
    setPalette(palette);
    QApplication::setPalette(palette);
    // Menus draw their labels in ButtonText, which is near-black in both themes: give
    // the menu bar and its menus the window's text colour so they read on the dark one.
    QPalette menus = palette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        menus.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::WindowText));
    }
    menuBar()->setPalette(menus);
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) menu->setPalette(menus);
    focus_ring_->set_colour(focus_ring_colour(dark_mode));
    // The theme's highlight is red, the colour of an error: the bar fills in a calm blue,
    // as much a run that goes well as one that does not.
    QPalette bar = palette;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        bar.setColor(group, QPalette::Highlight,
                     dark_mode ? QColor(40, 110, 180) : QColor(30, 100, 170));
        bar.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    progress_bar->setPalette(bar);
}

void EncryptionApp::set_theme(bool dark) {
    dark_mode = dark;
    light_mode_action->setChecked(!dark);
    dark_mode_action->setChecked(dark);
    settings->setValue("dark_mode", dark_mode);
    store_settings();
    apply_theme();
}

void EncryptionApp::show_recent_locations() {
    QDialog dialog(this);
    dialog.setObjectName("recent_locations_dialog");
    dialog.setWindowTitle("Recent Locations");
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget;
    list->setObjectName("recent_list");
    list->setAccessibleName("Recent locations");
    list->setAccessibleDescription("Chosen files and folders, newest first");
    const QStringList& recent = selection->recent();
    list->addItems(recent.isEmpty() ? QStringList{NO_RECENT_LOCATIONS} : recent);
    layout->addWidget(list);

    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton("Load Selected");
    load->setObjectName("load_selected_btn");
    auto* close = new QPushButton("Close");
    close->setObjectName("close_btn");
    buttons->addWidget(load);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(list, &QListWidget::itemDoubleClicked, &dialog, [this, &dialog](QListWidgetItem* item) {
        load_recent_location(item->text(), &dialog);
    });
    connect(load, &QPushButton::clicked, &dialog, [this, &dialog, list] {
        QListWidgetItem* item = list->currentItem();
        load_recent_location(item ? item->text() : QString(), &dialog);
    });
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}

void EncryptionApp::load_recent_location(const QString& path, QDialog* dialog) {
    const std::string native = native_from_text(path);
    struct stat st {};
    if (!path.isEmpty() && path != NO_RECENT_LOCATIONS && ::stat(native.c_str(), &st) == 0) {
        // Loading does not move the entry to the front of the history.
        add_paths({native}, false);
        if (dialog) dialog->accept();
    } else if (!path.isEmpty()) {
        show_message_box(this, BoxStyle::standard, QMessageBox::Warning, "Error",
                         "Location no longer exists");
    }
}

void EncryptionApp::clear_recent_files() {
    if (show_message_box(this, BoxStyle::standard, QMessageBox::Question, "Confirm",
                         "Clear all recent locations history?",
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    selection->forget_recent();
    store_settings();
    show_message_box(this, BoxStyle::standard, QMessageBox::Information, "Success",
                     "Recent history cleared");
}

void EncryptionApp::update_password_strength() {
    const QString password = password_input->text();
    const QString before = strength_label->text();
    if (password.isEmpty()) {
        strength_label->setText("Password Strength: None");
        strength_label->setStyleSheet(QString());
    } else {
        const int score = password_score(password);
        strength_label->setText("Password Strength: " + strength_level(score));
        strength_label->setStyleSheet("color: " + strength_colour(score) + ";");
    }
    // Said aloud when the level or the time to guess changes, in one message: the labels
    // are not where the focus is.
    QStringList spoken;
    if (strength_label->text() != before) spoken << strength_label->text();
    if (guess_time_label_->refresh() && !guess_time_label_->text().isEmpty()) {
        spoken << guess_time_label_->text();
    }
    if (!spoken.isEmpty()) announcer_->announce(spoken.join(". "));
}

void EncryptionApp::show_password_generator() {
    PasswordGeneratorDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    password_input->setText(dialog.generated_password);
    // Shown in clear, so the person sees what they are about to rely on.
    show_password_btn->setChecked(true);
}

}  // namespace ostrivan
