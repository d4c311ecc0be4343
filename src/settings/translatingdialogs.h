#pragma once

#include "platform/dialogs.h"
#include "settings/textcatalogue.h"

namespace tarvo {

// The dialogs service in the chosen language: message-box texts and titles, input-box
// prompts and titles, and file-dialog titles and filter descriptions pass through `texts`
// before they reach `dialogs`; answers, file names, patterns and default texts pass
// unchanged. The buttons are the platform's own, in the language of its translations.
class TranslatingDialogs : public platform::Dialogs {
public:
    TranslatingDialogs(platform::Dialogs& dialogs, const TextCatalogue& texts)
        : dialogs_(dialogs), texts_(texts) {}

    int messageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> openFile(const platform::FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const platform::FileDialogRequest& request) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::vector<std::string> installedFonts() override { return dialogs_.installedFonts(); }

private:
    platform::FileDialogRequest translated(const platform::FileDialogRequest& request) const;

    platform::Dialogs& dialogs_;
    const TextCatalogue& texts_;
};

}  // namespace tarvo
