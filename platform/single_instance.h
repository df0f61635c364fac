// One running game per user: the first start listens on a per-user socket
// named after the window class; a later start asks it to come forward.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace vantrel {

class SingleInstance {
public:
    ~SingleInstance() { release(); }

    // True when this process is now the running instance. False when another
    // instance holds the name; that instance has then been asked to restore
    // and raise its window.
    bool acquire(const char *className);
    void release();

    // The SDL event type a restore request arrives as (registered once);
    // 0 before acquire succeeded.
    uint32_t restoreEventType() const { return eventType_; }

    static std::string socketPath(const char *className);

private:
    int fd_ = -1;
    std::string path_;
    uint32_t eventType_ = 0;
    std::thread listener_;
    std::atomic<bool> stop_{false};
};

} // namespace vantrel
