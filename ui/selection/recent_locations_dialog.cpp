/*
 * Lists recent locations and hands one back once the disk confirms it. Both the button and a
 * double-click go through load(), which asks the background for a stat and decides when the answer
 * arrives. Until then the dialog stays usable, so the answer may find it closed or destroyed.
 */
#include "ui/selection/recent_locations_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "job/path_text.h"
#include "ui/base/background.h"
#include "ui/base/message_box.h"

namespace ostrivan {
namespace {

// Shown as an ordinary list entry, so load() has to recognise it by its text.
const char NO_RECENT_LOCATIONS[] = "No recent locations";

}  // namespace

RecentLocationsDialog::RecentLocationsDialog(const QStringList& recent, Background& background,
                                             QWidget* parent)
    : QDialog(parent), background_(background) {
    setObjectName("recent_locations_dialog");
    setWindowTitle("Recent Locations");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget;
    list_->setObjectName("recent_list");
    list_->setAccessibleName("Recent locations");
    list_->setAccessibleDescription("Chosen files and folders, newest first");
    list_->addItems(recent.isEmpty() ? QStringList{NO_RECENT_LOCATIONS} : recent);
    layout->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton("&Load Selected");
    load->setObjectName("load_selected_btn");
    auto* close = new QPushButton("&Close");
    close->setObjectName("close_btn");
    buttons->addWidget(load);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { this->load(item->text()); });
    connect(load, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        // With no current entry the empty string makes load() do nothing.
        this->load(item ? item->text() : QString());
    });
    // Close accepts just as a successful load does, so the caller tells them apart by loaded(),
    // not by the dialog's result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void RecentLocationsDialog::load(const QString& location) {
    if (location.isEmpty()) return;
    const auto warn = [this] {
        show_message_box(this, BoxStyle::standard, QMessageBox::Warning, "Error",
                         "Location no longer exists");
    };
    if (location == NO_RECENT_LOCATIONS) {
        warn();
        return;
    }
    // Looked at off the GUI thread; the dialog may be gone when the answer comes.
    background_.run<bool>(
        [native = native_from_text(location)] {
            struct stat st {};
            // stat follows links, so a link whose target is gone counts as missing.
            return ::stat(native.c_str(), &st) == 0;
        },
        [dialog = QPointer<RecentLocationsDialog>(this), location,
         warn](std::optional<bool> exists) {
            // This check comes before warn(), which holds a plain pointer to the dialog. It also
            // drops a second answer after the first has closed the dialog.
            if (!dialog || !dialog->isVisible()) return;
            // No answer at all is treated like a missing location.
            if (!exists.value_or(false)) {
                warn();
                return;
            }
            dialog->loaded_ = native_from_text(location);
            dialog->accept();
        });
}

}  // namespace ostrivan
