#pragma once
// "Recent Locations": the locations chosen last, newest first, one of which can be loaded
// into the selection again.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QListWidget;

namespace ostrivan {

class Background;

class RecentLocationsDialog : public QDialog {
    Q_OBJECT
  public:
    /// A modal dialog over `parent` listing `recent` ("No recent locations" when there is
    /// none). Load Selected or a double-click loads an entry: one that still exists
    /// closes the dialog, one that does not warns "Location no longer exists" and leaves
    /// it open. Whether it exists is looked at through `background`.
    RecentLocationsDialog(const QStringList& recent, Background& background, QWidget* parent);

    /// The location loaded, as the file system's bytes; none until one was.
    [[nodiscard]] const std::optional<std::string>& loaded() const { return loaded_; }

  private:
    void load(const QString& location);

    Background& background_;
    QListWidget* list_;
    std::optional<std::string> loaded_;
};

}  // namespace ostrivan
