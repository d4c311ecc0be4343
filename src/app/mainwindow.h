#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "session/session.h"
#include "session/sessionview.h"
#include "settings/optionsdialoghooks.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace tarvo {

class LevelMeter;
class LevelMeterFeed;
class SliderBar;
class TextCatalogue;

// The services and shared values the main window works with; all outlive the window.
struct MainWindowServices {
    CaptureEngine& wave;
    CompressedSaver& saver;
    SharedValues& values;
    SessionState& state;
    platform::Dialogs& dialogs;
    platform::Sound& sound;
    platform::Clock& clock;
    platform::SettingsStore& store;
    platform::FileSystem& files;
    const DateText& dates;
};

// The main window: eight toolbar buttons, the visualiser area, the position slider, the
// input level meter (fed while the capture device's input is open), the "Messages" panel
// with the statistics, the menus, and the 200 ms timer AutoTimes that runs from start-up
// to shutdown. Closing it (close box or Exit) runs the shutdown sequence to its
// end and quits the application.
class MainWindow : public QMainWindow, public SessionView {
    Q_OBJECT
public:
    // `visualiserWidget` is the visualiser area, `visualiser` its control (usually the same
    // object); the window takes the widget as its child. `iniPath` is the INI file;
    // automatic saves go to `workingFolder`.
    MainWindow(const MainWindowServices& services, std::string iniPath, std::string workingFolder,
               QWidget* visualiserWidget, Visualiser& visualiser, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Wiring done before startUp(). Without an options dialog the window keeps the times
    // label itself and selecting immediate recording runs the choice's click step on the
    // shared values and the Record button.
    // `footer` gives the lines added below the statistics in the "Messages" panel (CR LF
    // line breaks); none adds nothing.
    void setMessagesFooter(std::function<std::string()> footer) { footer_ = std::move(footer); }
    void setOptionsDialog(OptionsDialogHooks* dialog) { optionsDialog_ = dialog; }
    void setEncoderWindow(EncoderWindow* window) { encoderWindow_ = window; }
    // The texts of the "Messages" panel are shown in the language of `texts` (nullptr:
    // English); the catalogue outlives the window.
    void setTexts(const TextCatalogue* texts) { texts_ = texts; }

    // Window load: the start-up sequence, then the timer starts.
    void startUp();

    Session& session() { return *session_; }
    SliderBar& slider() { return *slBar_; }
    QTimer& autoTimes() { return autoTimes_; }
    LevelMeter& levelMeter() { return *levelMeter_; }
    LevelMeterFeed& levelFeed() { return *levelFeed_; }
    QPushButton& button(SessionButton which) const;
    bool stayOnTop() const;

    // SessionView
    void setButtonEnabled(SessionButton button, bool enabled) override;
    bool buttonEnabled(SessionButton button) const override;
    std::int32_t sliderPosition() const override;
    void setSliderPosition(std::int32_t positionMs) override;
    std::int32_t sliderMaximum() const override;
    void setSliderMaximum(std::int32_t lengthMs) override;
    Visualiser& visualiser() override { return visualiser_; }
    void setStatisticsText(const std::string& text) override;
    void setStatisticsFontSize(int points) override;
    void setCaption(const std::string& caption) override;
    void centreOnScreen() override;
    void refreshLanguageAndFont() override;
    void optionsReload() override;
    void optionsSelectImmediateRecording() override;
    void optionsHideTimesLabel() override;
    std::string optionsTimesLabel() const override;
    void setOptionsTimesLabel(const std::string& text) override;
    void showOptionsModal() override;
    EncoderWindow* encoderWindow() override { return encoderWindow_; }
    // The window lists no recordings: the save's own messages and the Messages panel's take
    // lines tell the user what was written.
    void recordingSaved(const SavedRecording&) override {}

    // The desktop session ends (logout, SIGTERM, SIGHUP): the shutdown without questions,
    // then every event loop ends at once.
    void endWithoutQuestions();

    // "Stay On Top": keeps the window above others (or not) without moving or resizing it.
    void SetTopMost(bool onTop);

signals:
    // Commands of other parts: the language and font applied again (at start-up and when
    // the session asks), and the menus' Encode File, Volume control, Control equipments,
    // Help Files, About and Report a bug. Nothing happens for one that nobody connected.
    void languageAndFontRefreshRequested();
    void encodeFileRequested();
    void volumeControlRequested();
    void controlEquipmentsRequested();
    void helpFilesRequested();
    void aboutRequested();
    void mailRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    QAction* addItem(QMenu* menu, const char* objectName, const char* caption,
                     const QKeySequence& shortcut, std::function<void()> command);
    // A session command, then the level meter follows the input.
    void command(const std::function<void()>& step);

    SharedValues& values_;
    CaptureEngine& wave_;
    Visualiser& visualiser_;
    std::unique_ptr<Session> session_;
    std::function<std::string()> footer_;
    OptionsDialogHooks* optionsDialog_ = nullptr;
    const TextCatalogue* texts_ = nullptr;
    EncoderWindow* encoderWindow_ = nullptr;
    std::string timesLabel_;

    QWidget* visualiserWidget_;
    std::map<SessionButton, QPushButton*> sessionButtons_;
    QPushButton* cmdReset_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QPushButton* cmdOptions_ = nullptr;
    SliderBar* slBar_ = nullptr;
    LevelMeter* levelMeter_ = nullptr;
    LevelMeterFeed* levelFeed_ = nullptr;
    QGroupBox* xpfrmMessage_ = nullptr;
    QLabel* statisticsLabel_ = nullptr;
    QAction* menuStayontop_ = nullptr;
    QTimer autoTimes_;
};

}  // namespace tarvo
