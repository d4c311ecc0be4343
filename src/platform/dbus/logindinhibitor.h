#pragma once

#include <memory>
#include <string>

#include "platform/sleepinhibitor.h"

namespace tarvo::platform {

// The inhibitor lock of systemd-logind on the system bus:
// org.freedesktop.login1.Manager.Inhibit("sleep:idle", "Tarvo", why, "block") answers with
// a file descriptor that holds the lock until it is closed. The bus is reached on first
// use; calls wait at most kCallTimeoutMs. No bus or no logind: hold() does nothing.
class LogindInhibitor : public SleepInhibitor {
public:
    LogindInhibitor();
    ~LogindInhibitor() override;

    void hold(const std::string& why) override;
    void release() override;
    std::string heldFor() const override { return why_; }

    static constexpr int kCallTimeoutMs = 2000;

private:
    int fd_ = -1;
    std::string why_;
};

}  // namespace tarvo::platform
