#pragma once

#include <string>
#include <vector>

#include "platform/sleepinhibitor.h"

namespace tarvo::fakes {

// Logs every change of the lock: the reason taken, or "" when let go.
class FakeSleepInhibitor : public platform::SleepInhibitor {
public:
    void hold(const std::string& why) override {
        if (why == why_) return;
        why_ = why;
        changes.push_back(why);
    }
    void release() override {
        if (why_.empty()) return;
        why_.clear();
        changes.push_back("");
    }
    std::string heldFor() const override { return why_; }

    std::vector<std::string> changes;

private:
    std::string why_;
};

}  // namespace tarvo::fakes
