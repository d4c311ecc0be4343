/*
 * Builds the Recording page's four frames and keeps its options in step with the shared recording
 * values. The constructor selects the layout defaults before it connects any handler. Each handler
 * then writes SampleRate, ChannelCount or BitsPerSample, except the two presets, which select a
 * rate, channel and resolution set and enable or disable Frame2 to Frame4. load() selects the
 * options matching the shared values, and each option newly selected runs its handler.
 */
#include "settings/recordingpage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/formbuilder.h"

namespace tarvo {
namespace {

// Rates in display order: with five rows, 48000 to 22050 fill the first column and 16000 to 6000
// fill the second.
constexpr std::int32_t kRates[] = {48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  6000};

}  // namespace

RecordingPage::RecordingPage(SharedValues& values, QWidget* parent)
    : QWidget(parent), values_(values) {
    auto* grid = new QGridLayout(this);

    auto* frame1 = form::group("Frame1", "Recording Constitution", this);
    auto* presets = new QVBoxLayout(frame1);
    optWave_ = form::option("optWave", "Wave file", frame1);
    optEnc_ = form::option("optEnc", "MP3 WMA OGG APE file", frame1);
    presets->addWidget(optWave_);
    presets->addWidget(optEnc_);
    grid->addWidget(frame1, 0, 0);

    frame2_ = form::group("Frame2", "Sample rate", this);
    auto* rates = new QGridLayout(frame2_);
    int index = 0;
    for (std::int32_t rate : kRates) {
        auto* rateOption = new QRadioButton(QString("%1KHz").arg(rate), frame2_);
        rateOption->setObjectName(QString("optRate%1").arg(rate));
        // index % 5 is the row and index / 5 the column, so index 6 (12000) goes to row 1, column
        // 1.
        rates->addWidget(rateOption, index % 5, index / 5);
        rateOptions_.emplace_back(rate, rateOption);
        ++index;
    }
    grid->addWidget(frame2_, 1, 0, 2, 1);

    frame3_ = form::group("Frame3", "Channels", this);
    auto* channels = new QVBoxLayout(frame3_);
    optMono_ = form::option("optMono", "Mono", frame3_);
    optStereo_ = form::option("optStereo", "Stereo", frame3_);
    channels->addWidget(optMono_);
    channels->addWidget(optStereo_);
    grid->addWidget(frame3_, 0, 1);

    frame4_ = form::group("Frame4", "Resolution", this);
    auto* bits = new QVBoxLayout(frame4_);
    opt8bits_ = form::option("opt8bits", "8bits", frame4_);
    opt16bits_ = form::option("opt16bits", "16bits", frame4_);
    bits->addWidget(opt8bits_);
    bits->addWidget(opt16bits_);
    grid->addWidget(frame4_, 1, 1);
    grid->setRowStretch(2, 1);

    // These defaults are set before the handlers below are connected, so building the page leaves
    // values_ untouched.
    optWave_->setChecked(true);
    selectRate(22050);
    optStereo_->setChecked(true);
    opt8bits_->setChecked(true);

    for (const auto& [rate, rateOption] : rateOptions_)
        form::onSelected(rateOption, this, [this, rate = rate] { values_.SampleRate = rate; });
    form::onSelected(optMono_, this, [this] { values_.ChannelCount = 1; });
    form::onSelected(optStereo_, this, [this] { values_.ChannelCount = 2; });
    form::onSelected(opt8bits_, this, [this] { values_.BitsPerSample = 8; });
    form::onSelected(opt16bits_, this, [this] { values_.BitsPerSample = 16; });
    form::onSelected(optWave_, this, [this] { wavePreset(); });
    form::onSelected(optEnc_, this, [this] { compressedPreset(); });
}

RecordingPage::~RecordingPage() = default;

void RecordingPage::load() {
    selectRate(values_.SampleRate);
    if (values_.ChannelCount == 1) optMono_->setChecked(true);
    if (values_.ChannelCount == 2) optStereo_->setChecked(true);
    if (values_.BitsPerSample == 8) opt8bits_->setChecked(true);
    if (values_.BitsPerSample == 16) opt16bits_->setChecked(true);
}

void RecordingPage::wavePreset() {
    // Re-enables the frames and selects 22050, stereo and 8 bits; an option that was already
    // selected runs no handler and leaves values_ as it is.
    for (QGroupBox* frame : {frame2_, frame3_, frame4_}) frame->setEnabled(true);
    selectRate(22050);
    optStereo_->setChecked(true);
    opt8bits_->setChecked(true);
}

void RecordingPage::compressedPreset() {
    // Compressed output fixes 44100, stereo and 16 bits, and the disabled frames keep the user
    // from changing them.
    for (QGroupBox* frame : {frame2_, frame3_, frame4_}) frame->setEnabled(false);
    selectRate(44100);
    optStereo_->setChecked(true);
    opt16bits_->setChecked(true);
}

void RecordingPage::selectRate(std::int32_t rate) {
    // An unoffered rate such as 96000 matches no option and selects nothing; the rate options
    // share frame2_ as parent, so checking one clears the others.
    for (const auto& [optionRate, rateOption] : rateOptions_)
        if (optionRate == rate) rateOption->setChecked(true);
}

}  // namespace tarvo
