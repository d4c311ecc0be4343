#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mci.h"

namespace tarvo::fakes {

// Scripted MCI: logs every command string and answers with a scripted code and reply.
// Scripts are looked up by exact command text; unscripted commands succeed with an
// empty reply. A script can be consumed once (`once`) or hold for every call.
class FakeMci : public platform::Mci {
public:
    struct Answer {
        std::uint32_t code = 0;
        std::string reply;
    };

    void script(const std::string& command, std::uint32_t code, std::string reply = {}) {
        scripts_[command] = Answer{code, std::move(reply)};
    }
    void scriptOnce(const std::string& command, std::uint32_t code, std::string reply = {}) {
        once_[command].push_back(Answer{code, std::move(reply)});
    }

    std::uint32_t mciSendString(std::string_view command, char* reply,
                                std::uint32_t replyLength) override {
        const std::string text(command);
        log.push_back(text);
        replyLengths.push_back(replyLength);
        Answer answer;
        if (auto it = once_.find(text); it != once_.end() && !it->second.empty()) {
            answer = it->second.front();
            it->second.erase(it->second.begin());
        } else if (auto s = scripts_.find(text); s != scripts_.end()) {
            answer = s->second;
        }
        if (reply && replyLength > 0) {
            const std::size_t n = std::min<std::size_t>(answer.reply.size(), replyLength - 1);
            answer.reply.copy(reply, n);
            reply[n] = '\0';
        }
        return answer.code;
    }

    std::vector<std::string> log;                 // every command, in order
    std::vector<std::uint32_t> replyLengths;      // the reply buffer length of each command

private:
    std::map<std::string, Answer> scripts_;
    std::map<std::string, std::vector<Answer>> once_;
};

}  // namespace tarvo::fakes
