/*
 * Wraps another dialogs service. User-visible texts pass through the catalogue before each call,
 * and the answers come back untouched.
 */
#include "settings/translatingdialogs.h"

namespace tarvo {

int TranslatingDialogs::messageBox(const std::string& text, int style, const std::string& title) {
    // The style code is passed on unchanged, and the button answer is returned as the wrapped
    // service gives it.
    return dialogs_.messageBox(texts_.translate(text), style, texts_.translate(title));
}

platform::FileDialogRequest TranslatingDialogs::translated(
    const platform::FileDialogRequest& request) const {
    platform::FileDialogRequest out = request;
    out.title = texts_.translate(request.title);
    // "Description|pattern|Description|pattern|": only the descriptions are texts.
    out.filter.clear();
    std::size_t start = 0;
    bool description = true;
    while (start < request.filter.size()) {
        std::size_t bar = request.filter.find('|', start);
        const bool ended = bar != std::string::npos;
        if (!ended) bar = request.filter.size();
        const std::string part = request.filter.substr(start, bar - start);
        out.filter += description ? texts_.translate(part) : part;
        if (ended) out.filter += '|';
        description = !description;
        start = bar + 1;
    }
    return out;
}

std::optional<std::string> TranslatingDialogs::openFile(const platform::FileDialogRequest& request) {
    return dialogs_.openFile(translated(request));
}

std::optional<std::string> TranslatingDialogs::saveFile(const platform::FileDialogRequest& request) {
    return dialogs_.saveFile(translated(request));
}

std::string TranslatingDialogs::inputBox(const std::string& prompt, const std::string& title,
                                         const std::string& defaultText) {
    return dialogs_.inputBox(texts_.translate(prompt), texts_.translate(title), defaultText);
}

}  // namespace tarvo
