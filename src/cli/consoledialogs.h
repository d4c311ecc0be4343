#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/dialogs.h"

namespace tarvo::cli {

// The program's dialogs on a console without a window system. Message boxes are written to
// standard error and answered at once with their default (first) button: OK, Yes, Abort or
// Retry. Nothing ever waits for the keyboard: the file dialogs and the input box answer as
// if cancelled (the console program names its files on its command line), and there are no
// interface fonts.
class ConsoleDialogs : public platform::Dialogs {
public:
    explicit ConsoleDialogs(Console& console);

    int messageBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> openFile(const platform::FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const platform::FileDialogRequest& request) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::vector<std::string> installedFonts() override;

    // Texts of the message boxes shown so far, oldest first.
    const std::vector<std::string>& shown() const { return shown_; }

    // The answer a message box of `style` gets: its first button.
    static int DefaultAnswer(int style);

private:
    Console& console_;
    std::vector<std::string> shown_;
};

}  // namespace tarvo::cli
