#pragma once
// The window's settings store: the user's settings file, read and written through
// QSettings; or, when that file is not a regular file (a FIFO, a device, a folder...),
// values kept in memory for the session, so that the window never waits on such a
// file and never writes into it.

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace ostrivan {

class SettingsStore {
  public:
    /// The store on the user's settings file: "{ORG_NAME}/{APP_NAME}.conf" in the
    /// user's configuration folder, the file QSettings(ORG_NAME, APP_NAME) names.
    SettingsStore();
    /// The store on the settings file at `path`.
    explicit SettingsStore(const QString& path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The names and meanings of QSettings.
    [[nodiscard]] QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    /// Writes the values to the settings file. Returns why they could not be written,
    /// for the status line; empty when they were (or when the file is not used).
    [[nodiscard]] QString sync();

    /// The settings file, used or not.
    [[nodiscard]] const QString& file_name() const { return path_; }
    /// Why the settings file is not used, for the status line; empty when it is.
    [[nodiscard]] const QString& problem() const { return problem_; }

  private:
    QString path_;
    QString problem_;
    std::unique_ptr<QSettings> file_;  // none when the file is not used
    QVariantMap memory_;               // the values while the file is not used
};

/// The user's settings file: "{ORG_NAME}/{APP_NAME}.conf" in the configuration folder.
[[nodiscard]] QString user_settings_path();

}  // namespace ostrivan
