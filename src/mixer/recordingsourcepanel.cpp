#include "mixer/recordingsourcepanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "mixer/mixeractions.h"
#include "platform/dialogs.h"
#include "platform/mixer.h"
#include "widgets/formbuilder.h"

namespace tarvo {
namespace {

constexpr int kMixerKindIndex = 4;
// The device type the lists and the open use; nothing changes it.
constexpr std::uint32_t kDeviceType = platform::MIXER_OBJECTF_MIXER;

}  // namespace

RecordingSourcePanel::RecordingSourcePanel(platform::Mixer& mixer, platform::Dialogs& dialogs,
                                           QWidget* parent)
    : QGroupBox(parent), mixer_(mixer), dialogs_(dialogs) {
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
    const auto& items = SourceMenuItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString name = QString::fromUtf8(items[i].name.data(), items[i].name.size());
        QAction* action = munRec_->addAction(name);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, i] { chooseSource(i); });
    }

    connect(cmdRec_, &QPushButton::clicked, this,
            [this] { munRec_->popup(cmdRec_->mapToGlobal(QPoint(cmdRec_->width(), 0))); });
    connect(hsRecVolume_, &QScrollBar::valueChanged, this, &RecordingSourcePanel::setLevel);
    connect(cboDevMode_, &QComboBox::currentIndexChanged, this,
            &RecordingSourcePanel::rebuildDeviceList);
    connect(cboDev_, &QComboBox::currentIndexChanged, this,
            &RecordingSourcePanel::openChosenDevice);
}

RecordingSourcePanel::~RecordingSourcePanel() = default;

void RecordingSourcePanel::load() {
    device_ = std::make_unique<MixerDevice>(mixer_);
    // Choosing the item from code runs its handler, also when it is chosen already.
    if (cboDevMode_->currentIndex() == kMixerKindIndex) {
        rebuildDeviceList();
    } else {
        cboDevMode_->setCurrentIndex(kMixerKindIndex);
    }
}

void RecordingSourcePanel::rebuildDeviceList() {
    if (!device_) return;
    device_->DeviceClose();
    {
        const QSignalBlocker quiet(cboDev_);
        cboDev_->clear();
        const std::int32_t count = device_->DeviceCount(kDeviceType);
        for (std::int32_t i = 0; i < count; ++i)
            cboDev_->addItem(QString::fromStdString(device_->DeviceName(i, kDeviceType)));
        cboDev_->setCurrentIndex(count > 0 ? 0 : -1);
    }
    if (cboDev_->count() > 0) openChosenDevice();
}

void RecordingSourcePanel::openChosenDevice() {
    if (!device_ || cboDev_->currentIndex() < 0) return;
    device_->DeviceClose();
    if (!device_->DeviceOpen(cboDev_->currentIndex(), kDeviceType)) {
        dialogs_.messageBox("Couldn't open the device!",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, "Tarvo");
    }
}

void RecordingSourcePanel::chooseSource(std::size_t item) {
    const auto type = SourceMenuItems()[item].componentType;
    if (device_ && type) SelectSourceKind(*device_, *type);
}

void RecordingSourcePanel::setLevel(int percent) {
    if (device_) SetRecordingLevel(*device_, percent);
}

}  // namespace tarvo
