#pragma once

#include <map>
#include <string>

#include "cli/console.h"
#include "session/sessionview.h"
#include "settings/sharedvalues.h"
#include "visualiser/visualiser.h"
#include "widgets/sliderbarmodel.h"

namespace tarvo::cli {

// The console draws no signal: the visualiser's switch is kept and nothing else happens.
class SwitchOnlyVisualiser : public Visualiser {
public:
    void setVis(bool on) override { on_ = on; }
    bool vis() const override { return on_; }
    void Init() override {}

private:
    bool on_ = false;
};

// The recording session's view on a console: the statistics text goes to the console's
// statistics display; buttons, the slider (with the window's stored start: Maximum 10,
// Minimum 0, Position 0) and the options dialog's recording-mode choice and times label are
// kept as state, as the window keeps them. A console has no caption, window
// position, fonts, options dialog or encoder dialog, so those calls change nothing; nor does
// the notice of a recording saved.
class ConsoleSessionView : public SessionView {
public:
    ConsoleSessionView(SharedValues& values, StatusDisplay& statistics);

    void setButtonEnabled(SessionButton button, bool enabled) override;
    bool buttonEnabled(SessionButton button) const override;

    std::int32_t sliderPosition() const override { return slider_.Position(); }
    void setSliderPosition(std::int32_t positionMs) override { slider_.setPosition(positionMs); }
    std::int32_t sliderMaximum() const override { return slider_.Maximum(); }
    void setSliderMaximum(std::int32_t lengthMs) override { slider_.setMaximum(lengthMs); }

    Visualiser& visualiser() override { return visualiser_; }

    void setStatisticsText(const std::string& text) override;
    void setStatisticsFontSize(int) override {}
    void setCaption(const std::string&) override {}
    void centreOnScreen() override {}
    void refreshLanguageAndFont() override {}

    // Immediate recording becomes selected; when it was not, its step sets
    // RecordImmediately = true and enables Record.
    void optionsSelectImmediateRecording() override;
    void optionsReload() override {}
    void optionsHideTimesLabel() override {}
    std::string optionsTimesLabel() const override { return timesLabel_; }
    void setOptionsTimesLabel(const std::string& text) override { timesLabel_ = text; }
    void showOptionsModal() override {}

    EncoderWindow* encoderWindow() override { return nullptr; }
    // The record command reports the files it wrote itself, from the session's outcomes.
    void recordingSaved(const SavedRecording&) override {}

    // The last statistics text, CR LF line breaks.
    const std::string& statisticsText() const { return statisticsText_; }
    // A line shown under the statistics from now on (empty: none), e.g. the input level.
    void setLevelLine(const std::string& line);

private:
    void showStatistics();

    SharedValues& values_;
    StatusDisplay& statistics_;
    SwitchOnlyVisualiser visualiser_;
    std::map<SessionButton, bool> buttons_;
    SliderBarModel slider_;  // the rules of the window's slider, without its drawing
    std::string timesLabel_;
    std::string statisticsText_;
    std::string levelLine_;
};

}  // namespace tarvo::cli
