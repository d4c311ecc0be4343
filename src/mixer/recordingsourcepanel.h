#pragma once

#include <QGroupBox>
#include <memory>
#include <string>
#include <vector>

#include "mixer/mixerdevice.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace tarvo {

namespace platform {
class Dialogs;
class Mixer;
class SettingsStore;
}  // namespace platform

// The recording-source and level controls of the options dialog's General page: the frame
// fraRec holding the picture button cmdImgRec (no action), the source button cmdRec
// ("Please Select RecVolume") and the level bar HSRecVolume (0 to 100, starting at 0);
// besides them, hidden, the device-kind list cboDevMode ("WaveIn", "WaveOut", "MidiIn",
// "MidiOut", "Mixer") and the device list cboDev, and the pop-up menu munRec of the source
// kinds.
//
// The panel's mixer device works on mixer device 0 from load() on. cmdRec pops the menu up
// beside itself; an item selects the first source of its kind on every destination (LINE
// the microphone, MICROPHONE the line input, PCSPEAKER nothing); moving the bar sets every
// line's volume to its position. A device that cannot be opened is reported with "Couldn't
// open the device!".
//
// Beyond that, the menu lists below its kinds every recording line the sound server has at
// the moment it opens (kept current while it is open), the one recorded from checked;
// choosing one records from it. A choice the mixer refuses (an unplugged jack, an input
// another program records from) is told in a message box. A choice taken is kept in the
// settings store (LoadChosenSource), when one is given. A device that was not there at the
// load (the sound server not started yet) is opened once the mixer reports it.
class RecordingSourcePanel : public QGroupBox {
    Q_OBJECT
public:
    RecordingSourcePanel(platform::Mixer& mixer, platform::Dialogs& dialogs,
                         QWidget* parent = nullptr, platform::SettingsStore* store = nullptr);
    // Closes the device.
    ~RecordingSourcePanel() override;

    // Its step of the options dialog's load procedure: a new mixer device object, then the
    // device kind "Mixer", which lists the mixer devices and opens the first.
    void load();

private:
    // cboDevMode chosen: the device list rebuilt (always the mixer devices), entry 0 opened.
    void rebuildDeviceList();
    // cboDev chosen: that device opened.
    void openChosenDevice();
    void chooseSource(std::size_t item);
    void setLevel(int percent);
    // On the UI thread, after the mixer reported a change.
    void mixerChanged();
    // The menu's recording lines, below its kinds, as the mixer has them now.
    void listRecordingLines();
    void chooseLine(const std::string& name, const std::string& port,
                    const std::string& description);
    // Keeps the source recorded from now as the choice.
    void keepChoice();
    void tell(const std::string& text);

    platform::Mixer& mixer_;
    platform::Dialogs& dialogs_;
    platform::SettingsStore* const store_;
    int listener_ = 0;
    std::vector<QAction*> lineActions_;  // the separator, then one per recording line
    std::unique_ptr<MixerDevice> device_;
    QToolButton* cmdImgRec_ = nullptr;
    QPushButton* cmdRec_ = nullptr;
    QScrollBar* hsRecVolume_ = nullptr;
    QComboBox* cboDevMode_ = nullptr;
    QComboBox* cboDev_ = nullptr;
    QMenu* munRec_ = nullptr;
};

}  // namespace tarvo
