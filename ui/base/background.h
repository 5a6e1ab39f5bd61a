#pragma once
// Work that may wait on the disk (walking a folder, asking a file system what it is), done
// off the GUI thread, so that the window answers meanwhile however long it takes, on a
// slow network share or in a folder of a few hundred thousand files. It is the one helper
// the window has for threads, as the core has one for its own (core/base/threads.h): each
// piece of work gets a thread of its own, and its result comes back to the GUI thread.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace ostrivan {

class Background : public QObject {
  public:
    /// Called on a piece of work's thread with the work, which it must do: the program
    /// does it at once; a test may hold it there, as a slow disk would.
    using Around = std::function<void(const std::function<void()>& work)>;

    explicit Background(Around around = {}, QObject* parent = nullptr);
    /// Work still going on is not waited for (the window closes however slow the disk
    /// is): its thread ends on its own, and its result goes to nobody.
    ~Background() override;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    /// Does `work` on a thread of its own and hands its result to `done` on the GUI
    /// thread, later, never before this returns; nothing when `work` threw or no thread
    /// could be started. `done` is not called once this helper has gone.
    template <class Result>
    void run(std::function<Result()> work, std::function<void(std::optional<Result>)> done) {
        auto failed = [done] { done(std::nullopt); };
        start(
            [work = std::move(work), done]() -> std::function<void()> {
                try {
                    auto result = std::make_shared<std::optional<Result>>(work());
                    return [done, result] { done(std::move(*result)); };
                } catch (...) {
                    return [done] { done(std::nullopt); };
                }
            },
            std::move(failed));
    }

    /// Pieces of work whose result has not been handed on yet.
    [[nodiscard]] int pending() const { return pending_; }

  private:
    /// The work done on its thread returns what is then done on the GUI thread;
    /// `not_started` is done there instead when no thread could be started.
    void start(std::function<std::function<void()>()> work, std::function<void()> not_started);
    void deliver(const std::function<void()>& then);

    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
    Around around_;
    int pending_ = 0;
};

}  // namespace ostrivan
