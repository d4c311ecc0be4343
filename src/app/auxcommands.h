#pragma once

#include <functional>
#include <string>
#include <vector>

#include "encode/encoderwindow.h"
#include "platform/dialogs.h"
#include "platform/shell.h"

namespace tarvo {

// Where bug reports go. The project has no mailbox yet: the reserved domain reaches nobody.
inline constexpr const char* kBugReportAddress = "bugs@tarvo.invalid";
inline constexpr const char* kBugReportSubject = "Bug in TarvoV" TARVO_VERSION;

// What the commands need of the windows; an empty one does nothing.
struct AuxCommandHooks {
    std::function<void()> refreshLanguageAndFont;
    // The encoder dialog's title.
    std::function<void(const std::string& caption)> setEncoderCaption;
    // Gives the encoder dialog the title of the language texts again, when they have one.
    std::function<void()> applyEncoderCaptionText;
    // Shows the about box without modality.
    std::function<void()> showAbout;
};

// The main window's remaining menu commands. None of them touches the recording session.
class AuxCommands {
public:
    // `helpPage` is the help page's file (DataFolders::helpPage); `encoder` may be nullptr.
    AuxCommands(platform::Shell& shell, platform::Dialogs& dialogs, std::string helpPage,
                EncoderWindow* encoder, AuxCommandHooks hooks);

    // Opens the help page in the desktop's browser, maximised. When nothing could open it
    // (no opener, or the opener found no program), a message says where the page is:
    // HelpNotOpenedText.
    void HelpFiles();
    // Starts the first sound mixer that is installed and starts: pavucontrol, pavucontrol-qt,
    // gnome-control-center sound, kmix, mate-volume-control. When none starts, a message
    // names what was tried and the package to install.
    void VolumeControl();
    // Starts the sound device settings the same way: pavucontrol and pavucontrol-qt on their
    // input devices tab, gnome-control-center sound, systemsettings kcm_pulseaudio,
    // mate-volume-control; minimised.
    void ControlEquipments();
    // RefreshLanguageAndFont, then the about box without modality.
    void About();
    // Opens mailLink() with the desktop's mail program; an unopened link passes silently.
    void Mail();
    // The encoder dialog titled "Encode File...", the language texts and fonts applied, then
    // shown for a file of the user's choice (narrow input box, its Open file button shown).
    void EncodeFile();

    // "mailto:" + kBugReportAddress + "?subject=" + kBugReportSubject (blanks as they are).
    static std::string mailLink();
    // «The help page could not be shown: no program on this computer could open it.
    // It is the file PAGE; open it in a web browser.»
    static std::string HelpNotOpenedText(const std::string& page);

    // The programs each command tries, in order.
    static const std::vector<std::vector<std::string>>& volumeControlPrograms();
    static const std::vector<std::vector<std::string>>& controlEquipmentPrograms();

private:
    void startFirst(const std::vector<std::vector<std::string>>& candidates, int showStyle,
                    const char* what);

    platform::Shell& shell_;
    platform::Dialogs& dialogs_;
    std::string helpPage_;
    EncoderWindow* encoder_;
    AuxCommandHooks hooks_;
};

}  // namespace tarvo
