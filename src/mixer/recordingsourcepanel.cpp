/*
 * Builds the recording panel's widgets and wires them to a MixerDevice and to the platform mixer's
 * list of recording lines. The device object is created only in load(), so until then every
 * handler returns early. load drives cboDevMode to the mixer kind, whose handler refills cboDev
 * and opens its first entry. Menu kind items go through SelectSourceKind, and line items through
 * chooseRecordingSource. A taken choice is stored with SaveChosenSource, and a refusal is worded
 * by the sourcechoice texts. Change reports arrive from the mixer's thread and are queued to the
 * panel's thread before mixerChanged runs.
 */
#include "mixer/recordingsourcepanel.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "mixer/mixeractions.h"
#include "mixer/sourcechoice.h"
#include "platform/dialogs.h"
#include "platform/mixer.h"
#include "widgets/formbuilder.h"

#include <algorithm>

namespace tarvo {
namespace {

// Index of "Mixer" in the cboDevMode list filled in the constructor: WaveIn 0, WaveOut 1, MidiIn
// 2, MidiOut 3, Mixer 4.
constexpr int kMixerKindIndex = 4;
// The device type the lists and the open use; nothing changes it.
constexpr std::uint32_t kDeviceType = platform::MIXER_OBJECTF_MIXER;

}  // namespace

RecordingSourcePanel::RecordingSourcePanel(platform::Mixer& mixer, platform::Dialogs& dialogs,
                                           QWidget* parent, platform::SettingsStore* store)
    : QGroupBox(parent), mixer_(mixer), dialogs_(dialogs), store_(store) {
    using form::named;
    setObjectName("fraRec");
    auto* layout = new QGridLayout(this);
    cmdImgRec_ = named(new QToolButton(this), "cmdImgRec");
    cmdImgRec_->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    cmdImgRec_->setAutoRaise(true);
    cmdRec_ = form::button("cmdRec", "Please Select RecVolume", this);
    hsRecVolume_ = named(new QScrollBar(Qt::Horizontal, this), "HSRecVolume");
    hsRecVolume_->setRange(0, 100);
    // Set before valueChanged is connected, so the start value writes nothing to the mixer.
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
        // The item's index is captured and looked up in SourceMenuItems when triggered, which ties
        // menu order to table order.
        connect(action, &QAction::triggered, this, [this, i] { chooseSource(i); });
    }
    // The line entries are rebuilt each time the menu is about to open, so they show the server as
    // it is then.
    connect(munRec_, &QMenu::aboutToShow, this, &RecordingSourcePanel::listRecordingLines);
    // The mixer reports from its own thread; the panel answers on its own.
    listener_ = mixer_.addChangeListener([this] {
        QMetaObject::invokeMethod(this, &RecordingSourcePanel::mixerChanged, Qt::QueuedConnection);
    });

    connect(cmdRec_, &QPushButton::clicked, this,
            [this] { munRec_->popup(cmdRec_->mapToGlobal(QPoint(cmdRec_->width(), 0))); });
    connect(hsRecVolume_, &QScrollBar::valueChanged, this, &RecordingSourcePanel::setLevel);
    connect(cboDevMode_, &QComboBox::currentIndexChanged, this,
            &RecordingSourcePanel::rebuildDeviceList);
    connect(cboDev_, &QComboBox::currentIndexChanged, this,
            &RecordingSourcePanel::openChosenDevice);
}

RecordingSourcePanel::~RecordingSourcePanel() {
    // The listener id returned at construction is handed back so that the mixer stops calling into
    // a destroyed panel.
    mixer_.removeChangeListener(listener_);
}

void RecordingSourcePanel::load() {
    // Replacing device_ destroys any earlier device object, whose destructor closes its handle.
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
    // Closed first so that, when no device is listed, none stays open.
    device_->DeviceClose();
    {
        // Signals are blocked while the list is refilled, so the index changes along the way open
        // nothing; the single open happens below.
        const QSignalBlocker quiet(cboDev_);
        cboDev_->clear();
        const std::int32_t count = device_->DeviceCount(kDeviceType);
        for (std::int32_t i = 0; i < count; ++i)
            cboDev_->addItem(QString::fromStdString(device_->DeviceName(i, kDeviceType)));
        // -1 for an empty list, which openChosenDevice treats as nothing to open.
        cboDev_->setCurrentIndex(count > 0 ? 0 : -1);
    }
    if (cboDev_->count() > 0) openChosenDevice();
}

void RecordingSourcePanel::openChosenDevice() {
    // Does nothing before load() or with an empty list.
    if (!device_ || cboDev_->currentIndex() < 0) return;
    device_->DeviceClose();
    if (!device_->DeviceOpen(cboDev_->currentIndex(), kDeviceType)) {
        dialogs_.messageBox("Couldn't open the device!",
                            platform::MB_OK | platform::MB_ICONEXCLAMATION, "Tarvo");
    }
}

void RecordingSourcePanel::chooseSource(std::size_t item) {
    const SourceMenuItem& chosen = SourceMenuItems()[item];
    // PCSPEAKER carries no component type, so its item does nothing.
    if (!device_ || !chosen.componentType) return;
    const KindChoice choice = SelectSourceKind(*device_, *chosen.componentType);
    if (choice == KindChoice::Selected) {
        keepChoice();
    } else {
        // NotOffered yields an empty text, which tell drops, so only a refusal shows a box.
        tell(KindChoiceText(std::string(chosen.name), choice));
    }
}

void RecordingSourcePanel::setLevel(int percent) {
    // The count of lines written is not used.
    if (device_) SetRecordingLevel(*device_, percent);
}

void RecordingSourcePanel::mixerChanged() {
    // A device that was missing at the load (the server came later) is opened now.
    if (device_ && device_->DestinationCount() < 0 && device_->DeviceCount(kDeviceType) > 0)
        rebuildDeviceList();
    // A closed menu is refreshed by its next aboutToShow instead.
    if (munRec_->isVisible()) listRecordingLines();
}

void RecordingSourcePanel::listRecordingLines() {
    for (QAction* action : lineActions_) {
        munRec_->removeAction(action);
        // deleteLater defers the deletion to the event loop, as this can run while the menu is
        // open.
        action->deleteLater();
    }
    lineActions_.clear();
    const auto sources = mixer_.recordingSources();
    // Without an answer from the server, or with no lines, the menu keeps only its kinds and no
    // separator.
    if (!sources || sources->empty()) return;
    lineActions_.push_back(munRec_->addSeparator());
    std::vector<std::pair<std::string, std::string>> listed;
    for (const platform::RecordingSource& source : *sources) {
        // The synthesiser's line records the same input as the monitor it stands beside.
        const std::pair<std::string, std::string> line{source.name, source.port};
        // Lines are matched on name and port together; a pair already listed is skipped.
        if (std::find(listed.begin(), listed.end(), line) != listed.end()) continue;
        listed.push_back(line);
        auto* action = new QAction(QString::fromStdString(source.description), munRec_);
        action->setCheckable(true);
        action->setChecked(source.recorded);
        action->setToolTip(QString::fromStdString(source.name));
        connect(action, &QAction::triggered, this,
                [this, source] { chooseLine(source.name, source.port, source.description); });
        munRec_->addAction(action);
        lineActions_.push_back(action);
    }
}

void RecordingSourcePanel::chooseLine(const std::string& name, const std::string& port,
                                      const std::string& description) {
    const platform::SourceChoice choice = mixer_.chooseRecordingSource(name, port);
    if (choice == platform::SourceChoice::Chosen) {
        // Only an accepted choice is stored, and only when a store was given.
        if (store_) SaveChosenSource(*store_, name);
    } else {
        tell(SourceChoiceText(description, choice));
    }
}

void RecordingSourcePanel::keepChoice() {
    if (!store_) return;
    const auto sources = mixer_.recordingSources();
    // Stores the name of the first line the server reports as recorded; with none recorded,
    // nothing is stored.
    if (!sources) return;
    for (const platform::RecordingSource& source : *sources) {
        if (!source.recorded) continue;
        SaveChosenSource(*store_, source.name);
        return;
    }
}

void RecordingSourcePanel::tell(const std::string& text) {
    if (text.empty()) return;
    dialogs_.messageBox(text, platform::MB_OK | platform::MB_ICONEXCLAMATION, "Tarvo");
}

}  // namespace tarvo
