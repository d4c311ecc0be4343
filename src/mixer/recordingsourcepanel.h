#pragma once

#include <QGroupBox>

class QComboBox;
class QMenu;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace tarvo {

// The recording-source and level controls of the options dialog's General page: the frame
// fraRec holding the picture button cmdImgRec, the source button cmdRec ("Please Select
// RecVolume") and the level bar HSRecVolume (0 to 100); besides them, hidden, the device-kind
// list cboDevMode ("WaveIn", "WaveOut", "MidiIn", "MidiOut", "Mixer") and the device list
// cboDev, and the pop-up menu munRec of the recording sources. Laid out without actions.
class RecordingSourcePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit RecordingSourcePanel(QWidget* parent = nullptr);
    ~RecordingSourcePanel() override;

    // Its step of the options dialog's load procedure: the device kind "Mixer".
    void load();

private:
    QToolButton* cmdImgRec_ = nullptr;
    QPushButton* cmdRec_ = nullptr;
    QScrollBar* hsRecVolume_ = nullptr;
    QComboBox* cboDevMode_ = nullptr;
    QComboBox* cboDev_ = nullptr;
    QMenu* munRec_ = nullptr;
};

}  // namespace tarvo
