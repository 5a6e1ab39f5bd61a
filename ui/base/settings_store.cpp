#include "ui/base/settings_store.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include "core/constants.h"

namespace ostrivan {
namespace {

/// Whether `path` names something other than a regular file. Nothing is opened: a
/// FIFO would block whoever opens it, and opening a device may act on it. A path that
/// cannot be looked up (absent, or behind a folder this user cannot search) is fine:
/// QSettings finds it the same way and treats it as empty.
bool not_regular(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return !S_ISREG(st.st_mode);
}

}  // namespace

QString user_settings_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
           ORG_NAME + '/' + APP_NAME + ".conf";
}

SettingsStore::SettingsStore() : SettingsStore(user_settings_path()) {}

SettingsStore::SettingsStore(const QString& path) : path_(path) {
    // QSettings reads the file when it is made and reads it again before it writes,
    // and takes a lock file beside it when it writes: either one, if it is not a
    // regular file, could leave the window waiting for ever.
    for (const QString& file : {path, path + ".lock"}) {
        if (not_regular(file)) {
            problem_ = "Settings not loaded: " + file +
                       " is not a regular file. Using the defaults; changes are not saved.";
            return;
        }
    }
    // Named by its path, the store reads this one file only, not also the maker's
    // shared file and the system-wide ones beside it.
    file_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QVariant SettingsStore::value(const QString& key, const QVariant& fallback) const {
    if (file_) return file_->value(key, fallback);
    return memory_.value(key, fallback);
}

void SettingsStore::setValue(const QString& key, const QVariant& value) {
    if (file_) {
        file_->setValue(key, value);
    } else {
        memory_.insert(key, value);
    }
}

QString SettingsStore::sync() {
    if (!file_) return {};
    file_->sync();
    if (file_->status() == QSettings::NoError) return {};
    return "Settings not saved: " + path_ + " could not be written.";
}

}  // namespace ostrivan
