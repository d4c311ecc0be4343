#pragma once

#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "encode/encoderwindow.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_compressedsaver.h"
#include "fakes/fake_dialogs.h"
#include "fakes/fake_mci.h"
#include "fakes/fake_settingsstore.h"
#include "fakes/fake_sound.h"
#include "platform/stdfs/stdfilesystem.h"
#include "session/session.h"
#include "session/sessionview.h"
#include "visualiser/visualiser.h"
#include "widgets/sliderbarmodel.h"

namespace tarvo::testing {

using Strings = std::vector<std::string>;

// Scripted MCI whose successful "save capture NAME" writes a small file NAME, as the real
// device would.
class SavingMci : public fakes::FakeMci {
public:
    std::uint32_t mciSendString(std::string_view command, char* reply,
                                std::uint32_t replyLength) override {
        const std::uint32_t code = FakeMci::mciSendString(command, reply, replyLength);
        constexpr std::string_view save = "save capture ";
        if (code == 0 && command.starts_with(save))
            std::ofstream(std::string(command.substr(save.size())), std::ios::binary) << "RIFF";
        return code;
    }
    std::size_t count(const std::string& command) const {
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), command));
    }
};

// The real file system, except that a name with a blank gets an eight-plus-three alias
// (first six letters, "~1", ".WAV") in the same folder, as on a system with short names.
class AliasingFileSystem : public platform::StdFileSystem {
public:
    std::string shortPathName(const std::string& path) override {
        if (!exists(path)) return {};
        const std::filesystem::path p(path);
        const std::string name = p.filename().string();
        if (name.find(' ') == std::string::npos) return path;
        std::string alias;
        for (char ch : p.stem().string())
            if (ch != ' ' && alias.size() < 6)
                alias += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return (p.parent_path() / (alias + "~1.WAV")).string();
    }
};

// Message boxes that can run something while they are open (a timer tick, for instance).
class ReentrantDialogs : public fakes::FakeDialogs {
public:
    int messageBox(const std::string& text, int style, const std::string& title) override {
        if (whileOpen && depth_ < 8) {
            ++depth_;
            whileOpen(text);
            --depth_;
        }
        return FakeDialogs::messageBox(text, style, title);
    }
    std::function<void(const std::string&)> whileOpen;
    int maxDepthReached() const { return depth_; }

private:
    int depth_ = 0;
};

class RecordingVisualiser : public Visualiser {
public:
    void setVis(bool on) override {
        on_ = on;
        calls.push_back(on ? "on" : "off");
    }
    bool vis() const override { return on_; }
    void Init() override { calls.push_back("init"); }
    Strings calls;

private:
    bool on_ = false;
};

class RecordingEncoder : public EncoderWindow {
public:
    void showForSave(const std::string& sourceName) override { forSave.push_back(sourceName); }
    void showForEncodeFile() override { ++forEncodeFile; }
    Strings forSave;
    int forEncodeFile = 0;
};

// The main window as the session sees it: buttons, a slider with the real acceptance rules
// (the main window's instance: Maximum 10, Minimum 0, Position 0), and an options dialog whose
// immediate-recording choice runs its click step when it was not selected.
class RecordingView : public SessionView {
public:
    explicit RecordingView(SharedValues& values) : values_(values) {
        slider.setGeometry(200, 15);
        slider.readProperties({.maximum = 10, .minimum = 0, .position = 0});
        for (auto b : kButtons) enabled[b] = true;
    }
    static constexpr SessionButton kButtons[] = {SessionButton::Record, SessionButton::Pause,
                                                 SessionButton::Stop, SessionButton::Play,
                                                 SessionButton::Save};

    void setButtonEnabled(SessionButton button, bool on) override { enabled[button] = on; }
    bool buttonEnabled(SessionButton button) const override { return enabled.at(button); }
    std::int32_t sliderPosition() const override { return slider.Position(); }
    void setSliderPosition(std::int32_t v) override { slider.setPosition(v); }
    std::int32_t sliderMaximum() const override { return slider.Maximum(); }
    void setSliderMaximum(std::int32_t v) override { slider.setMaximum(v); }
    Visualiser& visualiser() override { return vis; }
    void setStatisticsText(const std::string& text) override {
        statistics = text;
        ++statisticsUpdates;
    }
    void setStatisticsFontSize(int points) override {
        fontSize = points;
        hooks.push_back("fontSize");
    }
    void setCaption(const std::string& text) override {
        caption = text;
        hooks.push_back("caption");
    }
    void centreOnScreen() override { hooks.push_back("centre"); }
    void refreshLanguageAndFont() override {
        hooks.push_back("refresh");
        if (onRefresh) onRefresh();
    }
    void optionsReload() override { hooks.push_back("reload"); }
    void optionsSelectImmediateRecording() override {
        hooks.push_back("selectImmediate");
        if (!values_.RecordImmediately) {
            values_.RecordImmediately = true;
            enabled[SessionButton::Record] = true;
        }
    }
    void optionsHideTimesLabel() override { hooks.push_back("hideTimes"); }
    std::string optionsTimesLabel() const override { return timesLabel; }
    void setOptionsTimesLabel(const std::string& text) override {
        timesLabel = text;
        ++timesLabelWrites;
    }
    void showOptionsModal() override {
        hooks.push_back("showOptions");
        if (onShowOptions) onShowOptions();
    }
    EncoderWindow* encoderWindow() override { return &encoder; }
    void recordingSaved(const SavedRecording& recording) override { saved.push_back(recording); }

    std::map<SessionButton, bool> enabled;
    SliderBarModel slider;
    RecordingVisualiser vis;
    RecordingEncoder encoder;
    std::string statistics;
    int statisticsUpdates = 0;
    int fontSize = 0;
    std::string caption;
    std::string timesLabel;
    int timesLabelWrites = 0;
    Strings hooks;
    std::vector<SavedRecording> saved;  // the notices of recordings written, in order
    std::function<void()> onRefresh;
    std::function<void()> onShowOptions;

private:
    SharedValues& values_;
};

// A session over the real capture engine with scripted MCI and dialogs, fake sound, clock,
// event pump and settings store, a recording view, and a temporary working folder.
struct SessionRig {
    explicit SessionRig(DateText dateForms = DateText("yyyy-M-d", "H:mm:ss"))
        : dates(std::move(dateForms)) {}

    std::string folder() const { return dir.path().toStdString(); }
    std::string path(const std::string& name) const { return folder() + "/" + name; }
    std::string iniPath() const { return path("Tarvo.ini"); }
    static QDateTime at(int h, int m, int s) {
        return QDateTime(QDate(2007, 5, 1), QTime(h, m, s));
    }

    // Replies of the seven statistics queries for an empty recording at the default format.
    void scriptEmptyStatistics() {
        mci.script("status capture length", 0, "0");
        mci.script("status capture channels", 0, "1");
        mci.script("status capture bitspersample", 0, "8");
        mci.script("status capture samplespersec", 0, "22050");
    }
    void scriptPosition(int ms) { mci.script("status capture position", 0, std::to_string(ms)); }

    QTemporaryDir dir;
    SavingMci mci;
    ReentrantDialogs dialogs;
    AliasingFileSystem files;
    SharedValues values;
    SessionState state;
    CaptureEngine wave{mci, dialogs, files, values, state};
    fakes::FakeCompressedSaver saver;
    fakes::FakeSound sound;
    fakes::FakeClock clock{at(15, 0, 0)};
    fakes::FakeSettingsStore store;
    RecordingView view{values};
    DateText dates;
    Session session{wave,  saver, values, state, dialogs,   sound,   clock,
                    store, files, view,   dates, iniPath(), folder()};
};

}  // namespace tarvo::testing
