#pragma once

#include <QDateTime>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "settings/saveformat.h"

namespace tarvo {

class EncoderWindow;
class Visualiser;

// The buttons whose enabled state the session commands set. Open, Reset and Options are
// always enabled.
enum class SessionButton { Record, Pause, Stop, Play, Save };

// A recording the session has written to a file: by a save of the user's, an automatic save
// of a programmed recording, or a take of a sound-activated recording.
struct SavedRecording {
    std::string path;  // the file written, as the save was asked for
    SaveFormat format = SaveFormat::Wave;
    QDateTime start;            // when the recording (or the take) began, local time
    std::int64_t lengthMs = 0;  // its length as the device held it at the save
    std::string source;         // the source it was last seen recording from; empty: unknown
};

// What the session commands need of the main window: its buttons, the position slider, the
// visualiser, the statistics label, and the windows it opens. The main window implements it;
// the session calls it on the user-interface thread only.
class SessionView {
public:
    virtual ~SessionView() = default;

    virtual void setButtonEnabled(SessionButton button, bool enabled) = 0;
    virtual bool buttonEnabled(SessionButton button) const = 0;

    // The slider's value and maximum, in milliseconds of the recording. Writes follow the
    // slider's own acceptance rules (a refused write changes nothing).
    virtual std::int32_t sliderPosition() const = 0;
    virtual void setSliderPosition(std::int32_t positionMs) = 0;
    virtual std::int32_t sliderMaximum() const = 0;
    virtual void setSliderMaximum(std::int32_t lengthMs) = 0;

    virtual Visualiser& visualiser() = 0;

    // The "Messages" panel's label; the text uses CR LF line breaks.
    virtual void setStatisticsText(const std::string& text) = 0;
    virtual void setStatisticsFontSize(int points) = 0;

    virtual void setCaption(const std::string& caption) = 0;
    // Left = (screen width - window width) / 2, top likewise, truncated.
    virtual void centreOnScreen() = 0;

    // Re-applies the language texts and the interface font before a window is shown.
    virtual void refreshLanguageAndFont() = 0;

    // The options dialog, when it is loaded, loaded afresh (hidden) from the shared values,
    // so that its pages show the values in force.
    virtual void optionsReload() = 0;
    // The options dialog: select immediate recording (when it was not selected, its click
    // step sets RecordImmediately = true and enables Record), hide its programmed-times
    // label, read and set that label (CR LF text), and show the dialog modally (returns when
    // it is closed).
    virtual void optionsSelectImmediateRecording() = 0;
    virtual void optionsHideTimesLabel() = 0;
    virtual std::string optionsTimesLabel() const = 0;
    virtual void setOptionsTimesLabel(const std::string& text) = 0;
    virtual void showOptionsModal() = 0;

    // The encoder dialog, or nothing where the program has none.
    virtual EncoderWindow* encoderWindow() = 0;

    // Called once for each recording the session has written, after the file was written
    // (never for a save that failed or was cancelled). Views that keep no list of
    // recordings ignore it.
    virtual void recordingSaved(const SavedRecording& saved) { static_cast<void>(saved); }
};

// Sets each listed button's enabled state, in the order listed.
inline void SetButtons(SessionView& view,
                       std::initializer_list<std::pair<SessionButton, bool>> states) {
    for (const auto& [button, enabled] : states) view.setButtonEnabled(button, enabled);
}

}  // namespace tarvo
