// The window as a citizen of the desktop: paths given on the command line, a long run
// that ends while the user is elsewhere, and the desktop notification it sends.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "ui/run/desktop_notification.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

using Button = QMessageBox::StandardButton;

using Desktop = UiTest;

struct OpenCase {
    const char* name;
    std::vector<std::string> given;  // relative to the test folder
    QStringList shown;               // the selection list's lines
    bool decrypt;
    QString status;
};

TEST_F(Desktop, PathsGivenAtStartAreSelectedAndContainersChooseDecrypt) {
    TempDir dir;
    write_file(dir / "a.txt.enc", "OSV1 and the rest of a container");
    write_file(dir / "b.bin", "OSV1 whatever the name");
    write_file(dir / "x.enc", "a plain file with the container's suffix");
    write_file(dir / "short.enc", "OSV");
    write_file(dir / "\xff.enc", "OSV1 under a name that is not UTF-8");
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe.enc").c_str(), 0600), 0);  // must not hold the window up

    const std::vector<OpenCase> cases = {
        {"containers only", {"a.txt.enc", "b.bin"}, {"a.txt.enc", "b.bin"}, true, "Ready"},
        {"a plain file named .enc", {"a.txt.enc", "x.enc"}, {"a.txt.enc", "x.enc"}, false, "Ready"},
        {"too short to be one", {"short.enc"}, {"short.enc"}, false, "Ready"},
        // Read by its bytes: its name decoded would name no file, or another one.
        {"a name that is not UTF-8",
         {"\xff.enc"},
         {QString::fromUtf8("\xef\xbf\xbd.enc")},
         true,
         "Ready"},
        {"a folder", {"folder"}, {"folder/"}, false, "Ready"},
        {"a named pipe", {"pipe.enc"}, {"pipe.enc/"}, false, "Ready"},
        {"a missing path is named",
         {"a.txt.enc", "gone.enc"},
         {"a.txt.enc"},
         true,
         "Not found: " + QString::fromStdString(dir / "gone.enc")},
        // The list is empty at start; "No files selected" is for a selection emptied.
        {"nothing given", {}, {""}, false, "Ready"},
        {"only missing paths",
         {"gone", "gone too"},
         {""},
         false,
         "Not found: " + QString::fromStdString(dir / "gone") + ", " +
             QString::fromStdString(dir / "gone too")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> given;
        for (const auto& name : c.given) given.push_back(dir / name);
        ASSERT_TRUE(open_paths(given));
        EXPECT_EQ(shown_files(ui), c.shown);
        EXPECT_EQ(ui.decrypt_radio->isChecked(), c.decrypt);
        EXPECT_EQ(ui.status_label->text(), c.status);
        restart();
    }
}

TEST_F(Desktop, OpensWithThePasswordFocusedEnterStartsAndTabSkipsTheScrollArea) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    for (bool with_paths : {false, true}) {
        SCOPED_TRACE(with_paths);
        if (with_paths) {
            ASSERT_TRUE(open_paths({dir / "a.txt"}));
        }
        EXPECT_EQ(QApplication::focusWidget(), ui.password_input);
        // Every stop of Tab is a control of its own, none the area the rows scroll in.
        QWidget* scroll = window->findChild<QWidget*>("scroll_area");
        ASSERT_NE(scroll, nullptr);
        for (int presses = 0; presses < 30; ++presses) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_NE(focused, scroll);
            EXPECT_FALSE(focused->objectName().isEmpty())
                << "an unnamed stop: " << focused->metaObject()->className();
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        restart();
    }
    // Typed and Enter: the run starts (its first question, for a short password).
    ASSERT_TRUE(open_paths({dir / "a.txt"}));
    ModalScript script;
    script.answer(Button::No);
    QTest::keyClicks(QApplication::focusWidget(), "short");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return script.finished(); }));
    EXPECT_EQ(script.titles(), QStringList{"Weak Password"});
}

TEST_F(Desktop, RelativePathsGivenAtStartAreMadeAbsolute) {
    TempDir dir;
    write_file(dir / "a.txt", "plain");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    ASSERT_TRUE(open_paths({"a.txt"}));
    QDir::setCurrent(before);
    EXPECT_EQ(shown_files(ui), QStringList{"a.txt"});
    EXPECT_EQ(stored_recent_locations(), QStringList{QString::fromStdString(dir / "a.txt")});
}

struct AttentionCase {
    const char* name;
    bool window_active;
    qint64 run_ms;
    bool calls;
};

TEST_F(Desktop, LongRunEndingWhileTheWindowIsInactiveCallsForAttention) {
    for (const AttentionCase& c : {AttentionCase{"inactive, long", false, 10'001, true},
                                   AttentionCase{"inactive, 10 s", false, 10'000, false},
                                   AttentionCase{"active, long", true, 60'000, false}}) {
        SCOPED_TRACE(c.name);
        attention_calls.clear();
        TempDir dir;
        write_file(dir / "a.txt", "plain");
        ASSERT_TRUE(drop_paths(*window, {dir / "a.txt"}));
        type_password(STRONG_PASSWORD.c_str());
        QWidget elsewhere;
        RunWatch watch(jobs, [](int, qint64) { return true; });
        ModalScript script;
        script.answer(Button::Ok);
        now = 1000;
        click_start();
        ASSERT_TRUE(watch.wait_held());
        if (!c.window_active) {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        *now += c.run_ms;
        watch.open();
        ASSERT_TRUE(wait_until([&] { return script.finished(); }));
        EXPECT_EQ(script.titles(), QStringList{"Success"});
        ASSERT_EQ(attention_calls.size(), c.calls ? 1u : 0u);
        if (c.calls) {
            EXPECT_EQ(attention_calls[0].first, "Success");
            EXPECT_EQ(attention_calls[0].second, "Successfully processed 1/1 files");
        }
        elsewhere.hide();
        restart();
    }
}

/// A notification service of its own on a private session bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    /// "summary|body|app name|icon|timeout|actions|desktop entry"
    QStringList received;

  public Q_SLOTS:
    uint Notify(const QString& app_name, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        received << QStringList{summary,
                                body,
                                app_name,
                                icon,
                                QString::number(timeout),
                                actions.join(','),
                                hints.value("desktop-entry").toString()}
                        .join('|');
        return static_cast<uint>(received.size());
    }
};

/// Told when a signal sent after others has arrived: those before it have been handled.
class Marker : public QObject {
    Q_OBJECT
  public:
    bool seen = false;
  public Q_SLOTS:
    void arrived() { seen = true; }
};

/// A session bus of its own: dbus-daemon, ended with the test.
class PrivateBus {
  public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) {
            ADD_FAILURE() << "dbus-daemon is not installed (tools/install-deps.sh installs it)";
            return;
        }
        // A configuration of its own, without service folders: a notification daemon
        // installed on the machine must not be started by activation and answer for the
        // test's own service.
        const QString config = QDir(folder_.path()).filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") <
                0) {
            ADD_FAILURE() << "cannot write the bus configuration";
            return;
        }
        file.close();
        process_.start(daemon,
                       {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        if (!process_.waitForStarted() || !process_.waitForReadyRead(10000)) {
            ADD_FAILURE() << "dbus-daemon did not start";
            return;
        }
        address = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        process_.terminate();
        process_.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address;

  private:
    QTemporaryDir folder_;
    QProcess process_;
};

TEST(DesktopNotification, ReachesTheNotificationServiceAndNeedsNone) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, "notify-client");
    ASSERT_TRUE(client.isConnected());

    // With no service on the bus, nothing fails and nothing waits.
    EXPECT_TRUE(send_desktop_notification(client, "Error", "nobody listens"));
    // Nor without a bus at all.
    EXPECT_FALSE(send_desktop_notification(QDBusConnection("no bus"), "Error", "no bus"));

    FakeNotifications service;
    QDBusConnection server = QDBusConnection::connectToBus(bus.address, "notify-service");
    ASSERT_TRUE(server.isConnected());
    ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &service,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
    EXPECT_TRUE(
        send_desktop_notification(client, "Error", "Processed 0/2 files successfully, 2 failed"));
    EXPECT_TRUE(wait_until([&] { return !service.received.isEmpty(); }, 10000));
    EXPECT_EQ(service.received,
              QStringList{"Error|Processed 0/2 files successfully, 2 failed|Ostrivan|ostrivan|-1||"
                          "ostrivan"});

    // From a window: a click on the notification (its default action) brings it back.
    QWidget window, elsewhere;
    window.show();
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_TRUE(send_desktop_notification(client, "Success", "done", &window));
    ASSERT_TRUE(wait_until([&] { return service.received.size() == 2; }, 10000));
    EXPECT_EQ(service.received[1],
              "Success|done|Ostrivan|ostrivan|-1|default,Show the window|ostrivan");
    // Another notification's click, and another action of this one, change nothing. (The
    // service's signals reach the program in the order sent, after its answer to Notify.)
    auto send_signal = [&](const char* name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", name);
        signal.setArguments(arguments);
        ASSERT_TRUE(server.send(signal));
    };
    Marker marker;
    ASSERT_TRUE(client.connect(QString(), "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", "Marker", &marker,
                               SLOT(arrived())));
    // The bus takes a connection's messages in order: once it has answered a call, the
    // match rule that connect() sent before it is in place, and no signal misses it.
    ASSERT_TRUE(client.interface()->isServiceRegistered("org.freedesktop.Notifications"));
    send_signal("ActionInvoked", {1u, QString("default")});
    send_signal("ActionInvoked", {2u, QString("other")});
    send_signal("Marker", {});
    ASSERT_TRUE(wait_until([&] { return marker.seen; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isActiveWindow());
    send_signal("ActionInvoked", {2u, QString("default")});
    EXPECT_TRUE(wait_until([&] { return window.isActiveWindow(); }, 10000));

    server.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("notify-service");
    QDBusConnection::disconnectFromBus("notify-client");
}

}  // namespace
}  // namespace ostrivan::testing

#include "desktop_test.moc"
