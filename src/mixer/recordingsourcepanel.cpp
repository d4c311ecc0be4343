#include "mixer/recordingsourcepanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include "widgets/formbuilder.h"

namespace tarvo {
namespace {

constexpr int kMixerKindIndex = 4;

const char* const kSourceItems[] = {"ANALOG",     "UNDEFINED",  "COMPACTDISC", "LINE",
                                    "MICROPHONE", "WAVEOUT",    "AUXILIARY",   "PCSPEAKER",
                                    "DIGITAL",    "SYNTHESIZER"};

}  // namespace

RecordingSourcePanel::RecordingSourcePanel(QWidget* parent) : QGroupBox(parent) {
    using form::named;
    setObjectName("fraRec");
    auto* layout = new QGridLayout(this);
    cmdImgRec_ = named(new QToolButton(this), "cmdImgRec");
    cmdImgRec_->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    cmdImgRec_->setAutoRaise(true);
    cmdRec_ = form::button("cmdRec", "Please Select RecVolume", this);
    hsRecVolume_ = named(new QScrollBar(Qt::Horizontal, this), "HSRecVolume");
    hsRecVolume_->setRange(0, 100);
    hsRecVolume_->setValue(0);
    hsRecVolume_->setSingleStep(1);
    hsRecVolume_->setPageStep(1);
    layout->addWidget(cmdImgRec_, 0, 0, 2, 1);
    layout->addWidget(cmdRec_, 0, 1);
    layout->addWidget(hsRecVolume_, 1, 1);

    cboDevMode_ = form::list("cboDevMode", this);
    cboDevMode_->addItems({"WaveIn", "WaveOut", "MidiIn", "MidiOut", "Mixer"});
    cboDevMode_->hide();
    cboDev_ = form::list("cboDev", this);
    cboDev_->hide();
    munRec_ = named(new QMenu("Menu", this), "munRec");
    for (const char* item : kSourceItems) munRec_->addAction(item)->setObjectName(item);
}

RecordingSourcePanel::~RecordingSourcePanel() = default;

void RecordingSourcePanel::load() {
    cboDevMode_->setCurrentIndex(kMixerKindIndex);
}

}  // namespace tarvo
