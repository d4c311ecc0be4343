/*
 * Builds the main window's widgets and menus and routes their clicks and shortcuts to the Session,
 * which the constructor creates and the window owns. The Reset, Options, Record, Pause and Stop
 * buttons and every AutoTimes tick run through command(), which then lets the level meter feed
 * follow the input. Open, Play, Save and the menu items call the session directly or emit signals
 * for other parts. The SessionView overrides give the session the buttons, the slider, the
 * statistics label and the optional options dialog. startUp() starts the timer, and both shutdown
 * paths stop the timers and end the event loop.
 */
#include "app/mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/levelmeterfeed.h"
#include "settings/fonts.h"
#include "settings/textcatalogue.h"
#include "visualiser/visualiser.h"
#include "widgets/levelmeter.h"
#include "widgets/sliderbar.h"

namespace tarvo {
namespace {

// Period of AutoTimes, the session's tick; the level feed also re-checks the input after each
// tick.
constexpr int kTimerIntervalMs = 200;

}  // namespace

MainWindow::MainWindow(const MainWindowServices& services, std::string iniPath,
                       std::string workingFolder, QWidget* visualiserWidget, Visualiser& visualiser,
                       QWidget* parent)
    : QMainWindow(parent),
      values_(services.values),
      wave_(services.wave),
      visualiser_(visualiser),
      visualiserWidget_(visualiserWidget) {
    setObjectName("frmRec");
    setWindowTitle("Tarvo");
    setFont(QFont(kLayoutFontName));
    // Created before buildLayout, with this window as its SessionView; the widgets' handlers read
    // session_ only when they fire.
    session_ = std::make_unique<Session>(
        services.wave, services.saver, services.values, services.state, services.dialogs,
        services.sound, services.clock, services.store, services.files, *this, services.dates,
        std::move(iniPath), std::move(workingFolder));
    buildLayout();
    buildMenus();
    autoTimes_.setObjectName("AutoTimes");
    autoTimes_.setInterval(kTimerIntervalMs);
    // Each tick passes through command(), so the level feed re-checks input and visibility every
    // 200 ms; nothing ticks until startUp() starts the timer.
    connect(&autoTimes_, &QTimer::timeout, this, [this] { command([this] { session_->Tick(); }); });
    resize(sizeHint());
}

MainWindow::~MainWindow() = default;

void MainWindow::buildLayout() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    auto* toolbar = new QGridLayout;
    column->addLayout(toolbar);

    // Every toolbar button gets the same 72 by 40 minimum size and takes focus by both tab and
    // click.
    auto makeButton = [this](const char* objectName, const char* caption) {
        auto* b = new QPushButton(tr(caption), this);
        b->setObjectName(objectName);
        b->setMinimumSize(72, 40);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    cmdReset_ = makeButton("cmdReset", "&Reset");
    cmdOpen_ = makeButton("cmdOpen", "Ope&n");
    auto* cmdPlay = makeButton("cmdPlay", "&Play");
    auto* cmdSave = makeButton("cmdSave", "&Save");
    cmdOptions_ = makeButton("cmdOptions", "Opt&ions");
    auto* cmdRecord = makeButton("cmdRecord", "Re&cord");
    auto* cmdPause = makeButton("cmdPause", "P&ause");
    auto* cmdStop = makeButton("cmdStop", "S&top");
    // Only the five buttons the session enables and disables are mapped; Reset, Open and Options
    // are kept as fields of their own.
    sessionButtons_ = {{SessionButton::Record, cmdRecord},
                       {SessionButton::Pause, cmdPause},
                       {SessionButton::Stop, cmdStop},
                       {SessionButton::Play, cmdPlay},
                       {SessionButton::Save, cmdSave}};

    toolbar->addWidget(cmdReset_, 0, 0);
    toolbar->addWidget(cmdOpen_, 0, 1);
    toolbar->addWidget(cmdPlay, 0, 2);
    toolbar->addWidget(cmdSave, 0, 3);
    toolbar->addWidget(cmdOptions_, 0, 4);
    // With a null visualiser widget the two cells of row 1, columns 0 and 1, stay empty; otherwise
    // the window reparents it and centres it across them.
    if (visualiserWidget_) {
        visualiserWidget_->setParent(this);
        toolbar->addWidget(visualiserWidget_, 1, 0, 1, 2, Qt::AlignCenter);
    }
    toolbar->addWidget(cmdRecord, 1, 2);
    toolbar->addWidget(cmdPause, 1, 3);
    toolbar->addWidget(cmdStop, 1, 4);

    slBar_ = new SliderBar(this);
    slBar_->setObjectName("slBar");
    // The session later sets maximum and position in milliseconds through setSliderMaximum and
    // setSliderPosition.
    slBar_->readProperties(
        {.maximum = 10, .minimum = 0, .position = 0, .bckColor = 0x800000, .cueColor = 0x008000});
    column->addWidget(slBar_);

    levelMeter_ = new LevelMeter(this);
    column->addWidget(levelMeter_);
    // The feed keeps references to wave_ and the meter; parented to this window, it is deleted
    // together with them.
    levelFeed_ = new LevelMeterFeed(wave_, *levelMeter_, this);

    xpfrmMessage_ = new QGroupBox(tr("Messages"), this);
    xpfrmMessage_->setObjectName("xpfrmMessage");
    auto* messages = new QVBoxLayout(xpfrmMessage_);
    statisticsLabel_ = new QLabel(xpfrmMessage_);
    statisticsLabel_->setObjectName("StatisticsLabel");
    statisticsLabel_->setTextFormat(Qt::PlainText);
    statisticsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    statisticsLabel_->setMinimumHeight(110);
    messages->addWidget(statisticsLabel_);
    column->addWidget(xpfrmMessage_);

    setCentralWidget(central);

    // Tab goes through the grid row by row, then the slider and the meter's clip button; each
    // setTabOrder call links one pair, so ten widgets take nine calls.
    QWidget* order[] = {cmdReset_, cmdOpen_, cmdPlay, cmdSave, cmdOptions_,
                        cmdRecord, cmdPause, cmdStop, slBar_,  &levelMeter_->clipButton()};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(cmdReset_, &QPushButton::clicked, this,
            [this] { command([this] { session_->Reset(); }); });
    // Open, Play and Save skip command(), so the level feed is re-checked only at the next tick
    // after them.
    connect(cmdOpen_, &QPushButton::clicked, this, [this] { session_->Open(); });
    connect(cmdPlay, &QPushButton::clicked, this, [this] { session_->Play(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { session_->SaveButton(); });
    connect(cmdOptions_, &QPushButton::clicked, this,
            [this] { command([this] { session_->Options(); }); });
    connect(cmdRecord, &QPushButton::clicked, this,
            [this] { command([this] { session_->Record(); }); });
    connect(cmdPause, &QPushButton::clicked, this,
            [this] { command([this] { session_->Pause(); }); });
    connect(cmdStop, &QPushButton::clicked, this,
            [this] { command([this] { session_->Stop(); }); });
}

void MainWindow::command(const std::function<void()>& step) {
    // follow() could otherwise restart the level timer that both shutdown paths stop.
    step();
    // A command may have ended in the shutdown (from a message box it showed).
    if (!session_->closed()) levelFeed_->follow();
}

QAction* MainWindow::addItem(QMenu* menu, const char* objectName, const char* caption,
                             const QKeySequence& shortcut, std::function<void()> command) {
    QAction* action = menu->addAction(tr(caption));
    action->setObjectName(objectName);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    // An empty command leaves the action unconnected: Stay On Top connects its own handler below,
    // and WebSite does nothing when chosen.
    if (command) connect(action, &QAction::triggered, this, [command] { command(); });
    return action;
}

void MainWindow::buildMenus() {
    QMenu* files = menuBar()->addMenu(tr("File(&F)"));
    files->setObjectName("Files");
    QMenu* munNew = files->addMenu(tr("New File(&N)"));
    munNew->setObjectName("munNew");
    // Menu Reset, Open and Save call the session directly, so unlike the toolbar they bypass
    // command().
    addItem(munNew, "Reset", "Reset(&R)", Qt::Key_F2, [this] { session_->Reset(); });
    addItem(munNew, "munEncode", "Encode File(&E)", Qt::Key_F5,
            [this] { emit encodeFileRequested(); });
    addItem(files, "munOpen", "Open(&O)", Qt::Key_F8, [this] { session_->Open(); });
    // The menu calls SaveMenu and the toolbar button calls SaveButton, two separate session
    // entries.
    addItem(files, "Save", "Save(&S)", Qt::Key_F9, [this] { session_->SaveMenu(); });
    files->addSeparator();
    // Exit goes through close(), so it takes the same closeEvent shutdown as the close box.
    addItem(files, "munExit", "Exit(&E)", Qt::Key_F4, [this] { close(); });

    QMenu* options = menuBar()->addMenu(tr("Options(&O)"));
    options->setObjectName("Options");
    addItem(options, "munOption", "Tarvo Options(&S)", Qt::Key_F1, [this] { session_->Options(); });
    addItem(options, "Closedraw", "Closing Draw(&C)", Qt::Key_F3,
            [this] { session_->ClosingDraw(); });
    addItem(options, "Opendraw", "Opening Draw(&O)", Qt::Key_F7,
            [this] { session_->OpeningDraw(); });
    menuStayontop_ = addItem(options, "menuStayontop", "Stay On Top(&S)", Qt::Key_F11, {});
    menuStayontop_->setCheckable(true);
    // triggered carries the new checked state; SetTopMost sets the check again so callers outside
    // the menu keep it in step.
    connect(menuStayontop_, &QAction::triggered, this,
            [this](bool checked) { SetTopMost(checked); });
    options->addSeparator();
    addItem(options, "control", "Volume control(&V)", {},
            [this] { emit volumeControlRequested(); });
    addItem(options, "Volume", "Control equipments(&C)", {},
            [this] { emit controlEquipmentsRequested(); });

    QMenu* helps = menuBar()->addMenu(tr("Help(&H)"));
    helps->setObjectName("Helps");
    addItem(helps, "Help", "Help Files(&H)", {}, [this] { emit helpFilesRequested(); });
    addItem(helps, "About", "About Tarvo(&A)", {}, [this] { emit aboutRequested(); });
    helps->addSeparator();
    addItem(helps, "Website", "WebSite(&W)", {}, {});
    addItem(helps, "Mail", "Report a bug(&M)", {}, [this] { emit mailRequested(); });
}

void MainWindow::startUp() {
    // The session's start-up runs first, so the first Tick comes after it.
    session_->StartUp();
    autoTimes_.start();
}

QPushButton& MainWindow::button(SessionButton which) const {
    // at() throws std::out_of_range for a SessionButton missing from the map; the five mapped in
    // buildLayout are the ones the session uses.
    return *sessionButtons_.at(which);
}

bool MainWindow::stayOnTop() const {
    return menuStayontop_->isChecked();
}

void MainWindow::setButtonEnabled(SessionButton which, bool enabled) {
    button(which).setEnabled(enabled);
}

bool MainWindow::buttonEnabled(SessionButton which) const {
    return button(which).isEnabled();
}

std::int32_t MainWindow::sliderPosition() const {
    return slBar_->Position();
}

void MainWindow::setSliderPosition(std::int32_t positionMs) {
    slBar_->setPosition(positionMs);
}

std::int32_t MainWindow::sliderMaximum() const {
    return slBar_->Maximum();
}

void MainWindow::setSliderMaximum(std::int32_t lengthMs) {
    slBar_->setMaximum(lengthMs);
}

void MainWindow::setStatisticsText(const std::string& text) {
    std::string all = text;
    const std::string footer = footer_ ? footer_() : std::string();
    // The footer starts a line of its own, also after statistics that end without a break.
    if (!all.empty() && !footer.empty() && all.back() != '\n') all += "\r\n";
    all += footer;
    // Translation runs on the joined text, footer included, with CR LF still in it; only then are
    // CR LF pairs turned into the label's newlines.
    const std::string shown = texts_ ? texts_->translate(all) : all;
    statisticsLabel_->setText(QString::fromStdString(shown).replace("\r\n", "\n"));
}

void MainWindow::setStatisticsFontSize(int points) {
    QFont font = statisticsLabel_->font();
    font.setPointSize(points);
    statisticsLabel_->setFont(font);
}

void MainWindow::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::centreOnScreen() {
    const QScreen* display = screen();
    // A window not yet placed on any screen stays where it is.
    if (!display) return;
    const QRect area = display->geometry();
    const QSize outer = frameGeometry().size();
    // Centres the whole frame, title bar included, in the full screen geometry: a 1920 by 1080
    // screen at 0,0 and a 400 by 300 frame give 760, 390.
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
}

void MainWindow::refreshLanguageAndFont() {
    // The window does no language work itself; main.cpp connects this signal to LanguageAndFont.
    emit languageAndFontRefreshRequested();
}

void MainWindow::optionsReload() {
    if (optionsDialog_) optionsDialog_->reload();
}

void MainWindow::optionsSelectImmediateRecording() {
    if (optionsDialog_) {
        optionsDialog_->selectImmediateRecording();
    } else if (!values_.RecordImmediately) {
        values_.RecordImmediately = true;
        setButtonEnabled(SessionButton::Record, true);
    }
}

void MainWindow::optionsHideTimesLabel() {
    if (optionsDialog_) optionsDialog_->hideTimesLabel();
}

std::string MainWindow::optionsTimesLabel() const {
    // timesLabel_ holds the text only while no options dialog is set; once one is set, the stored
    // text is no longer read.
    return optionsDialog_ ? optionsDialog_->timesLabel() : timesLabel_;
}

void MainWindow::setOptionsTimesLabel(const std::string& text) {
    if (optionsDialog_)
        optionsDialog_->setTimesLabel(text);
    else
        timesLabel_ = text;
}

void MainWindow::showOptionsModal() {
    // Without an options dialog nothing is shown.
    if (optionsDialog_) optionsDialog_->showModal();
}

void MainWindow::SetTopMost(bool onTop) {
    // Changing a window flag hides the window, so the geometry is saved before and restored after,
    // and the window is shown again only if it was visible.
    const QRect frame = geometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    setGeometry(frame);
    if (visible) show();
    menuStayontop_->setChecked(onTop);
}

void MainWindow::endWithoutQuestions() {
    // Unlike closeEvent, it asks nothing and then exits every event loop, nested ones included,
    // with code 0; main.cpp's aboutToQuit handler calls ShutDownWithoutQuestions as well.
    session_->ShutDownWithoutQuestions();
    autoTimes_.stop();
    levelFeed_->timer().stop();
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close request arriving while the shutdown already runs, for example from a message box it
    // shows, is refused, so ShutDown does not start a second time.
    if (session_->shuttingDown()) {
        event->ignore();
        return;
    }
    // ShutDown may ask questions; afterwards both timers stop so no Tick or level reading reaches
    // the closing window, and quit() ends the main loop.
    session_->ShutDown();
    autoTimes_.stop();
    levelFeed_->timer().stop();
    event->accept();
    QCoreApplication::quit();
}

}  // namespace tarvo
