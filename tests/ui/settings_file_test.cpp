// A settings file that is not a regular file is never opened nor written: the window
// starts with the defaults, says so on its status line, and keeps later changes for
// the session only.

#include <QSettings>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/constants.h"
#include "ui/base/settings_store.h"
#include "ui/ui_support.h"

namespace ostrivan::testing {
namespace {

/// Watches a FIFO for anyone who opens it to read. Such a reader would wait for ever
/// for a writer, so the watch opens it for writing at once (the reader then finds it
/// empty and goes on) and records that it happened: a test on a FIFO cannot hang.
class FifoWatch {
  public:
    explicit FifoWatch(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoWatch() {
        stop_ = true;
        thread_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool opened() const { return opened_; }

  private:
    void run() {
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

struct NotAFile {
    const char* name;
    std::string at;  // the file made into something else: the settings file or its lock
    mode_t type;
    std::function<int(const std::string&)> make;
};

TEST(SettingsFile, StoreNamesTheFileOfTheMakerAndProgram) {
    EXPECT_EQ(SettingsStore().file_name(), QSettings(ORG_NAME, APP_NAME).fileName());
}

TEST(SettingsFile, NotARegularFileIsNeitherOpenedNorWritten) {
    QSettings(ORG_NAME, APP_NAME).clear();
    const std::string file = user_settings_path().toStdString();
    const fs::path folder = fs::path(file).parent_path();
    const std::vector<NotAFile> cases = {
        {"a FIFO", file, S_IFIFO, [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }},
        {"a folder", file, S_IFDIR, [](const std::string& p) { return ::mkdir(p.c_str(), 0700); }},
        // The null device's numbers, made here: nothing can happen to the real one.
        {"a device", file, S_IFCHR,
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); }},
        {"a FIFO as the lock file", file + ".lock", S_IFIFO,
         [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }},
    };
    const TempDir elsewhere;
    const std::string dropped = elsewhere / "dropped";
    write_file(dropped, "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.type == S_IFCHR && ::geteuid() != 0) {
            std::printf("Not root: no device can be made.\n");
            continue;
        }
        ASSERT_EQ(c.make(c.at), 0) << c.at;
        {
            std::optional<FifoWatch> watch;
            if (c.type == S_IFIFO) watch.emplace(c.at);
            {
                EncryptionApp window;
                window.show();
                Controls ui = find_controls(window);
                ASSERT_TRUE(ui.complete);
                EXPECT_EQ(ui.status_label->text(),
                          "Settings not loaded: " + QString::fromStdString(c.at) +
                              " is not a regular file. Using the defaults; changes are not "
                              "saved.");
                EXPECT_TRUE(ui.dark_mode_action->isChecked());
                EXPECT_EQ(listed_recent_locations(window), QStringList{"No recent locations"});

                // Changes last for the session.
                ui.light_mode_action->trigger();
                ASSERT_TRUE(drop_paths(window, {dropped}));
                EXPECT_TRUE(ui.light_mode_action->isChecked());
                EXPECT_EQ(listed_recent_locations(window),
                          QStringList{QString::fromStdString(dropped)});
                window.close();
            }
            if (watch) {
                EXPECT_FALSE(watch->opened());
            }
        }
        struct stat st {};
        ASSERT_EQ(::lstat(c.at.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(list_names(folder), std::vector<std::string>{fs::path(c.at).filename()});
        if (c.type == S_IFDIR) {
            EXPECT_TRUE(fs::is_empty(c.at));
        }
    }
    fs::remove_all(folder);
}

TEST(SettingsFile, AFileThatCannotBeWrittenIsToldOnTheStatusLine) {
    QSettings(ORG_NAME, APP_NAME).clear();
    const std::string file = user_settings_path().toStdString();
    const fs::path folder = fs::path(file).parent_path();
    // A plain file where the settings folder should be: no settings file can be made in it.
    fs::remove_all(folder);
    write_file(folder, "not a folder");
    {
        EncryptionApp window;
        window.show();
        Controls ui = find_controls(window);
        ASSERT_TRUE(ui.complete);
        EXPECT_EQ(ui.status_label->text(), "Ready");
        ui.light_mode_action->trigger();  // the theme is written at once
        EXPECT_EQ(ui.status_label->text(),
                  "Settings not saved: " + QString::fromStdString(file) + " could not be written.");
        EXPECT_TRUE(ui.light_mode_action->isChecked());  // the session keeps it
        window.close();
    }
    fs::remove(folder);
}

}  // namespace
}  // namespace ostrivan::testing
