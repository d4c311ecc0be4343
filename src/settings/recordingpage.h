#pragma once

#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "settings/sharedvalues.h"

class QGroupBox;
class QRadioButton;

namespace tarvo {

// Page 1 of the options dialog, "Recording": the format presets in Frame1 (optWave, optEnc),
// the ten rate options optRate<rate> in Frame2, optMono and optStereo in Frame3, opt8bits and
// opt16bits in Frame4. Built in the layout state (optWave, optRate22050, optStereo, opt8bits
// selected; no handler runs); afterwards selecting an option, by a click or from code, runs
// its handler whenever it was not selected before. The handlers change `values` only.
class RecordingPage : public QWidget {
    Q_OBJECT
public:
    // `values` outlives the page.
    explicit RecordingPage(SharedValues& values, QWidget* parent = nullptr);
    ~RecordingPage() override;

    // Its steps of the load procedure: the rate, channel and resolution options of the
    // shared values; a value the page does not offer leaves the selection as it is.
    void load();

private:
    void wavePreset();
    void compressedPreset();
    void selectRate(std::int32_t rate);

    SharedValues& values_;
    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
    QGroupBox* frame4_ = nullptr;
    QRadioButton* optWave_ = nullptr;
    QRadioButton* optEnc_ = nullptr;
    std::vector<std::pair<std::int32_t, QRadioButton*>> rateOptions_;
    QRadioButton* optMono_ = nullptr;
    QRadioButton* optStereo_ = nullptr;
    QRadioButton* opt8bits_ = nullptr;
    QRadioButton* opt16bits_ = nullptr;
};

}  // namespace tarvo
