/*
 * Implements menu commands that act outside the recording. They open the help page and a mail link
 * through Shell, start an external mixer or device-settings program from ordered candidate lists,
 * and drive the about box and the encoder dialog through optional hooks. Each failure that is
 * reported appears as a message box through Dialogs under the title "Tarvo".
 */
#include "app/auxcommands.h"

namespace tarvo {
namespace {

constexpr const char* kTitle = "Tarvo";
constexpr const char* kEncodeFileCaption = "Encode File...";

// An empty std::function would throw bad_function_call if called, so missing hooks are skipped
// here.
void run(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

AuxCommands::AuxCommands(platform::Shell& shell, platform::Dialogs& dialogs, std::string helpPage,
                         EncoderWindow* encoder, AuxCommandHooks hooks)
    : shell_(shell),
      dialogs_(dialogs),
      helpPage_(std::move(helpPage)),
      encoder_(encoder),
      hooks_(std::move(hooks)) {}

// Each inner vector is an argv, the program name first and then its arguments, built once on first
// call.
const std::vector<std::vector<std::string>>& AuxCommands::volumeControlPrograms() {
    static const std::vector<std::vector<std::string>> programs = {
        {"pavucontrol"}, {"pavucontrol-qt"},      {"gnome-control-center", "sound"},
        {"kmix"},        {"mate-volume-control"},
    };
    return programs;
}

const std::vector<std::vector<std::string>>& AuxCommands::controlEquipmentPrograms() {
    static const std::vector<std::vector<std::string>> programs = {
        {"pavucontrol", "--tab=4"},        {"pavucontrol-qt", "--tab=4"},
        {"gnome-control-center", "sound"}, {"systemsettings", "kcm_pulseaudio"},
        {"mate-volume-control"},
    };
    return programs;
}

std::string AuxCommands::mailLink() {
    // The subject is appended as it is, without any percent-encoding.
    return std::string("mailto:") + kBugReportAddress + "?subject=" + kBugReportSubject;
}

std::string AuxCommands::HelpNotOpenedText(const std::string& page) {
    return "The help page could not be shown: no program on this computer could open it.\r\n"
           "It is the file " +
           page + "; open it in a web browser.";
}

void AuxCommands::HelpFiles() {
    // The callback holds its own copy of the page. It is handed to openDocument and also called
    // directly when openDocument returns false, so the message can arrive by either path.
    const std::string page = helpPage_;
    const auto tell = [this, page] {
        dialogs_.messageBox(HelpNotOpenedText(page), platform::MB_OK | platform::MB_ICONEXCLAMATION,
                            kTitle);
    };
    if (!shell_.openDocument(page, platform::SW_SHOWMAXIMIZED, tell)) tell();
}

void AuxCommands::VolumeControl() {
    startFirst(volumeControlPrograms(), platform::SW_SHOWNORMAL, "a sound mixer");
}

void AuxCommands::ControlEquipments() {
    startFirst(controlEquipmentPrograms(), platform::SW_SHOWMINIMIZED, "the sound device settings");
}

void AuxCommands::startFirst(const std::vector<std::vector<std::string>>& candidates, int showStyle,
                             const char* what) {
    std::vector<std::string> failed;
    std::string tried;
    // For example, if only kmix is installed and it fails to start, tried names all five programs,
    // failed holds kmix, and the message says it failed to start. The first program that starts
    // returns with no message at all.
    for (const auto& argv : candidates) {
        if (!tried.empty()) tried += ", ";
        tried += argv.front();
        if (!shell_.programExists(argv.front())) continue;
        if (shell_.startProgram(argv, showStyle)) return;
        failed.push_back(argv.front());
    }
    std::string text = std::string("Tarvo could not open ") + what + ".\r\n";
    if (failed.empty()) {
        text += "None of these programs is installed: " + tried + ".\r\n";
    } else {
        text += "Installed but failed to start: ";
        for (std::size_t i = 0; i < failed.size(); ++i) text += (i ? ", " : "") + failed[i];
        text += ".\r\n";
    }
    text += "Install the package pavucontrol (PulseAudio Volume Control) and try again.";
    dialogs_.messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION, kTitle);
}

void AuxCommands::About() {
    run(hooks_.refreshLanguageAndFont);
    run(hooks_.showAbout);
}

void AuxCommands::Mail() {
    shell_.openDocument(mailLink(), platform::SW_SHOWNORMAL);
}

void AuxCommands::EncodeFile() {
    // The fixed caption is set first so that applyEncoderCaptionText, run after showing, can
    // replace it with the language file's title.
    if (hooks_.setEncoderCaption) hooks_.setEncoderCaption(kEncodeFileCaption);
    run(hooks_.refreshLanguageAndFont);
    if (encoder_) encoder_->showForEncodeFile();
    run(hooks_.applyEncoderCaptionText);
}

}  // namespace tarvo
