/*
 * Answers the program's dialogs without asking the user. A message box is printed through the
 * console as a titled message, its text is recorded in order, and its default answer is returned
 * at once. The file dialogs, the input box and the font list return empty results.
 */
#include "cli/consoledialogs.h"

namespace tarvo::cli {

ConsoleDialogs::ConsoleDialogs(Console& console) : console_(console) {}

int ConsoleDialogs::DefaultAnswer(int style) {
    // Only the button bits of the style decide the answer; any other button set is answered with
    // OK.
    switch (style & platform::MB_BUTTONS_MASK) {
        case platform::MB_ABORTRETRYIGNORE:
            return platform::IDABORT;
        case platform::MB_YESNOCANCEL:
        case platform::MB_YESNO:
            return platform::IDYES;
        case platform::MB_RETRYCANCEL:
            return platform::IDRETRY;
        default:
            return platform::IDOK;
    }
}

int ConsoleDialogs::messageBox(const std::string& text, int style, const std::string& title) {
    console_.message(title.empty() ? std::string("Tarvo") : title, text);
    shown_.push_back(text);
    return DefaultAnswer(style);
}

std::optional<std::string> ConsoleDialogs::openFile(const platform::FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleDialogs::saveFile(const platform::FileDialogRequest&) {
    return std::nullopt;
}

std::string ConsoleDialogs::inputBox(const std::string&, const std::string&, const std::string&) {
    return {};
}

std::vector<std::string> ConsoleDialogs::installedFonts() {
    return {};
}

}  // namespace tarvo::cli
