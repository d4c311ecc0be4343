/*
 * Stands in for the platform dialogs in tests. Each override first appends its arguments to a
 * public log vector, then takes the oldest answer from the matching queue. The open and save file
 * dialogs share one private helper and one log, told apart by the save flag. installedFonts hands
 * back `fonts` as the test filled it. messages() reduces the message-box log to its texts for
 * direct comparison.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace tarvo::fakes {

// Scripted dialogs: every call is logged with its parameters; answers come from queues
// filled by the test (message boxes answer IDOK / the first button when the queue is
// empty, file dialogs answer "cancelled", input boxes the empty text).
class FakeDialogs : public platform::Dialogs {
public:
    struct MessageBoxCall {
        std::string text;
        int style;
        std::string title;
    };
    struct FileDialogCall {
        bool save;
        platform::FileDialogRequest request;
    };
    struct InputBoxCall {
        std::string prompt, title, defaultText;
    };

    // Answers are taken front first, one per call, so a test queues them in the order the dialogs
    // will appear; answers left over stay unused.
    std::deque<int> messageBoxAnswers;
    // A nullopt entry scripts a cancel in the middle of a sequence, just as an empty queue does.
    std::deque<std::optional<std::string>> fileAnswers;
    std::deque<std::string> inputAnswers;
    std::vector<std::string> fonts;

    std::vector<MessageBoxCall> messageBoxes;
    std::vector<FileDialogCall> fileDialogs;
    std::vector<InputBoxCall> inputBoxes;

    // Texts of all message boxes shown, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& m : messageBoxes) out.push_back(m.text);
        return out;
    }

    int messageBox(const std::string& text, int style, const std::string& title) override {
        messageBoxes.push_back({text, style, title});
        if (!messageBoxAnswers.empty()) {
            int answer = messageBoxAnswers.front();
            messageBoxAnswers.pop_front();
            return answer;
        }
        // Only the button bits of `style` choose the default, so icon or other bits don't change
        // it; e.g. MB_YESNO plus an icon still answers IDYES.
        switch (style & platform::MB_BUTTONS_MASK) {
            case platform::MB_YESNOCANCEL:
            case platform::MB_YESNO:
                return platform::IDYES;
            case platform::MB_RETRYCANCEL:
                return platform::IDRETRY;
            case platform::MB_ABORTRETRYIGNORE:
                return platform::IDABORT;
            default:
                return platform::IDOK;
        }
    }
    std::optional<std::string> openFile(const platform::FileDialogRequest& request) override {
        return file(false, request);
    }
    std::optional<std::string> saveFile(const platform::FileDialogRequest& request) override {
        return file(true, request);
    }
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override {
        inputBoxes.push_back({prompt, title, defaultText});
        // The call is logged even when no answer is queued.
        if (inputAnswers.empty()) return {};
        std::string answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    std::vector<std::string> installedFonts() override { return fonts; }

private:
    // Both file dialogs log here before answering, so `fileDialogs` keeps open and save calls
    // interleaved in call order.
    std::optional<std::string> file(bool save, const platform::FileDialogRequest& request) {
        fileDialogs.push_back({save, request});
        if (fileAnswers.empty()) return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

}  // namespace tarvo::fakes
