#include "visualiser/visualiserwidget.h"

#include <QHideEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo {

VisualiserWidget::VisualiserWidget(platform::WaveIn& waveIn, platform::Dialogs& dialogs,
                                   QWidget* parent)
    : QWidget(parent), input_(waveIn, dialogs, [this](std::uintptr_t serial) {
          QMetaObject::invokeMethod(
              this, [this, serial] { onBlockDone(serial); }, Qt::QueuedConnection);
      }) {
    setObjectName("xVis");
    setAttribute(Qt::WA_OpaquePaintEvent);
    waitBound_.setSingleShot(true);
    waitBound_.setTimerType(Qt::PreciseTimer);
    connect(&waitBound_, &QTimer::timeout, this, [this] {
        if (pending_) finishPass();
    });
    resize(designSize());
}

VisualiserWidget::~VisualiserWidget() {
    input_.CloseVisInput();
}

QSize VisualiserWidget::designSize() const {
    const int dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const int dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    return {kDesignWidthTwips * dpiX / 1440, kDesignHeightTwips * dpiY / 1440};
}

QSize VisualiserWidget::sizeHint() const {
    return designSize();
}

void VisualiserWidget::setVis(bool on) {
    on_ = on;
    if (on_) RunDrawingLoop();
}

int VisualiserWidget::Style() const {
    return static_cast<int>(std::lrint(style_));
}

void VisualiserWidget::setStyle(int style) {
    style_ = static_cast<float>(style);
}

void VisualiserWidget::ReadProperties(const PropertyBag& bag) {
    bool ok = false;
    const float v =
        QLocale::c().toFloat(QString::fromStdString(bag.ReadProperty("Style", "1")), &ok);
    style_ = ok ? v : 1.0f;
}

void VisualiserWidget::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty("Style", QLocale::c().toString(style_, 'g', 9).toStdString(), "1");
}

void VisualiserWidget::closeInput() {
    input_.CloseVisInput();
    // A pass waiting for a block of the closed input ends at once.
    if (pending_) {
        const auto serial = serial_;
        QMetaObject::invokeMethod(
            this, [this, serial] { onBlockDone(serial); }, Qt::QueuedConnection);
    }
}

void VisualiserWidget::Init() {
    if (input_.VisInHandle() != 0) closeInput();

    scopeBuff_ = QImage(size(), QImage::Format_RGB32);
    scopeBuff_.fill(kBackColour);
    scope_ = QImage(size(), QImage::Format_RGB32);
    scope_.fill(kBackColour);
    update();

    if (VisualiserInput::IsSpectrumStyle(Style()))
        input_.OpenVisInput(1, 16);
    else
        input_.OpenVisInput(2, 8);
    input_.InitBitReverse();
    d_ = 2600;
    h_ = height();
    // The next pass starts the input; until then it costs nothing.
    if (!running_) input_.PauseVisInput();
}

void VisualiserWidget::Finished() {
    closeInput();
}

void VisualiserWidget::RunDrawingLoop() {
    if (running_ || hidden_) return;
    running_ = true;
    startPass();
}

void VisualiserWidget::startPass() {
    input_.ResumeVisInput();
    header_.user = ++serial_;
    pending_ = input_.CaptureBlock(Style(), header_);
    if (pending_->handle == 0) {
        finishPass();
        return;
    }
    waitBound_.start(pending_->waitBoundMs);
}

void VisualiserWidget::onBlockDone(std::uintptr_t serial) {
    if (pending_ && serial == serial_) finishPass();
}

void VisualiserWidget::finishPass() {
    waitBound_.stop();
    const VisualiserInput::PendingBlock block = *pending_;
    pending_.reset();
    input_.EndCaptureBlock(block, header_);
    ++passes_;
    if (input_.VisInHandle() == 0) {
        running_ = false;
        emit passFinished(false);
        return;
    }
    // Only a full block of the input open now is drawn: a block that comes back after the
    // switch-off, or one an Init (a style change) cut short and returned from the input it
    // closed, would show an old or partial picture in the current style. The picture Init
    // cleared then stays clear.
    const bool got = (header_.flags & platform::kWaveHeaderDone) != 0 && on_ &&
                     block.handle == input_.VisInHandle() &&
                     header_.bytesRecorded == header_.bufferLengthBytes;
    if (got && !hidden_) {
        switch (Style()) {
            case 1:
                DrawScope();
                break;
            case 2:
                DrawBars();
                break;
            case 3:
                DrawSpectrum();
                break;
            default:
                break;
        }
    }
    emit passFinished(got);
    // The next block is queued at once; commands and other events run while it fills.
    continueLoop();
}

void VisualiserWidget::continueLoop() {
    if (running_ && !pending_ && input_.VisInHandle() != 0 && on_ && !hidden_) {
        startPass();
    } else if (!pending_) {
        running_ = false;
        input_.PauseVisInput();
    }
}

void VisualiserWidget::DrawScope() {
    if (scope_.size() != size()) scope_ = QImage(size(), QImage::Format_RGB32);
    if (scope_.isNull()) return;
    scope_.fill(kBackColour);
    QPainter p(&scope_);
    p.setPen(QPen(QColor::fromRgb(kScopeColour), 0));
    const double sx = (width() - 1) / 255.0;
    const double sy = (height() - 1) / 255.0;
    auto at = [&](double x, double y) { return QPointF(x * sx, y * sy); };
    const auto& block = input_.Block8();
    QPointF pen(-1, 127);
    for (int channel = 0; channel < 2; ++channel) {
        pen.setX(-1);
        for (int i = 0; i < 256; ++i) {
            const QPointF to(i, block[2 * i + channel]);
            p.drawLine(at(pen.x(), pen.y()), at(to.x(), to.y()));
            pen = to;
        }
    }
    p.end();
    repaint();
}

double VisualiserWidget::LineHeight(const std::array<float, VisualiserInput::kPoints>& specReal,
                                    int x, std::int32_t divisor) {
    if (divisor == 0) return 0.0;
    const long a = std::lrint(specReal[2 * x]) / divisor;
    const long b = std::lrint(specReal[2 * x + 1]) / divisor;
    return std::sqrt(static_cast<double>(std::labs(a))) +
           std::sqrt(static_cast<double>(std::labs(b)));
}

void VisualiserWidget::DrawBars() {
    drawSpectrumColumns(4, 2);
}

void VisualiserWidget::DrawSpectrum() {
    drawSpectrumColumns(1, 1);
}

void VisualiserWidget::drawSpectrumColumns(int step, int columnUnits) {
    input_.SpectrumTransform(input_.Block16(), specReal_);
    if (scopeBuff_.isNull()) return;
    scopeBuff_.fill(kBackColour);
    // Each column is a box from its height down to the bottom row, clipped to the buffer:
    // written straight into the pixels (RGB32), as a painter would fill it.
    const int w = scopeBuff_.width();
    const int h = scopeBuff_.height();
    const int bottom = h_ - 1;
    const QRgb fore = 0xff000000u | kForeColour;
    // The pixels are reached once: every scanLine() call would check the image for sharing.
    uchar* const pixels = scopeBuff_.bits();
    const qsizetype stride = scopeBuff_.bytesPerLine();
    for (int x = 0; x < 256; x += step) {
        const int v = static_cast<int>(std::lround(LineHeight(specReal_, x, d_)));
        const int left = std::max(0, x * w / 256);
        const int right = std::min(w - 1, std::max(x * w / 256, (x + columnUnits) * w / 256 - 1));
        const int top = std::max(0, bottom - v);
        const int last = std::min(h - 1, bottom);
        for (int y = top; y <= last && left <= right; ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels + y * stride);
            std::fill(row + left, row + right + 1, fore);
        }
    }
    showBuffer();
}

void VisualiserWidget::showBuffer() {
    // Every drawing fills the whole buffer first, so the old picture can take its place.
    if (scope_.size() == scopeBuff_.size())
        scope_.swap(scopeBuff_);
    else
        scope_ = scopeBuff_.copy();
    // Painted now rather than through a posted request: one wake-up less for every block.
    repaint();
}

void VisualiserWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (scope_.isNull())
        p.fillRect(rect(), QColor::fromRgb(kBackColour));
    else
        p.drawImage(rect(), scope_);
}

void VisualiserWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    hidden_ = false;
    if (on_) RunDrawingLoop();
}

void VisualiserWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The pass under way ends as usual; no next one starts until the widget shows again.
    hidden_ = true;
}

void VisualiserWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (!on_) return;
    style_ = style_ + 1;
    if (style_ > 3) style_ = 1;
    closeInput();
    Init();
    // Passes that ended because the input was closed (switched on before any Init) start
    // now that it is open.
    RunDrawingLoop();
}

}  // namespace tarvo
