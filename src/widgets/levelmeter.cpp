/*
 * Draws a live input-level meter: a horizontal bar whose RMS stretch is fully lit and whose
 * RMS-to-peak stretch is half lit, a hold mark, a dB scale, the levels as numbers, and a Clip
 * button that lights on clipping. showLevel feeds the level model, and refresh requests repaints
 * of only the pixels that changed; paintEvent then copies from two cached pixmaps built by
 * renderScale. renderScale runs again on a resize, on font, palette, language or locale changes,
 * and whenever the button moves or resizes, because the button's place fixes the text area and the
 * bar. The numbers change at most every 200 ms.
 */
#include "widgets/levelmeter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <limits>

namespace tarvo {
namespace {

// The bar's height in pixels; the ticks hang kTickHeight below it, with the scale numbers under
// them.
constexpr int kBarHeight = 12;
constexpr int kTickHeight = 3;
// The least time between two changes of the numbers' text, so the numbers stay readable while the
// bar follows every block.
constexpr std::int64_t kTextIntervalMs = 200;
// Scale marks, and which of them carry their number.
constexpr double kTicks[] = {-48, -36, -24, -18, -12, -6, -3, 0};
constexpr double kLabelledTicks[] = {-48, -36, -24, -12, -6, 0};

// «−6.0», «−inf» below the scale (with the minus sign U+2212), in the forms of the locale of
// the language shown («−6,0» in German).
QString levelNumber(double dbfs, const QLocale& locale) {
    // Levels at or below the model's floor read as −inf rather than as a large negative number.
    if (dbfs <= LevelMeterModel::kFloorDbfs) return QStringLiteral("\u2212inf");
    QLocale forms = locale;
    forms.setNumberOptions(QLocale::OmitGroupSeparator);
    // The locale's own negative sign and any plain hyphen both become U+2212, so the text looks
    // the same whichever sign the locale uses.
    return forms.toString(dbfs, 'f', 1)
        .replace(forms.negativeSign(), QString(QChar(0x2212)))
        .replace('-', QChar(0x2212));
}

// The numbers' text, in the language shown.
QString numbersText(const QString& peak, const QString& rms) {
    return LevelMeter::tr("Peak %1  RMS %2 dBFS").arg(peak, rms);
}

// Green to -12 dBFS, yellow to -3, red above; `lit` the bright form.
QLinearGradient barGradient(const QRect& bar, bool lit) {
    // The gradient runs across the bar's width, and its stops are fractions of that span, taken
    // from the same ScalePosition that barX uses.
    QLinearGradient gradient(bar.left(), 0, bar.right(), 0);
    const auto at = [](double dbfs) { return LevelMeterModel::ScalePosition(dbfs); };
    const QColor green = lit ? QColor(40, 200, 60) : QColor(20, 60, 25);
    const QColor yellow = lit ? QColor(235, 215, 40) : QColor(70, 65, 20);
    const QColor red = lit ? QColor(235, 45, 35) : QColor(75, 25, 20);
    gradient.setColorAt(0, green);
    // Each colour change is a one-dB blend centred on its boundary: green up to the position of
    // -12.5 dBFS, and full yellow from -11.5.
    gradient.setColorAt(at(-12.5), green);
    gradient.setColorAt(at(-11.5), yellow);
    gradient.setColorAt(at(-3.5), yellow);
    gradient.setColorAt(at(-2.5), red);
    gradient.setColorAt(1, red);
    return gradient;
}

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    setObjectName("LevelMeter");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Input level"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all free width, which keeps the button at the right edge; the bar and the
    // numbers are painted in the space left of it.
    row->addStretch(1);
    cmdClip_ = new QPushButton(tr("Clip"), this);
    cmdClip_->setObjectName("cmdClip");
    cmdClip_->setAutoDefault(false);
    cmdClip_->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(cmdClip_, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(cmdClip_, &QPushButton::clicked, this, [this] {
        // When resetClip reports no change, the click neither restyles the button nor emits
        // clipReset.
        if (!model_.resetClip()) return;
        updateClipButton();
        emit clipReset();
    });
    // The numbers end where the button begins: a button that moves (its text changed with
    // the language) moves them.
    cmdClip_->installEventFilter(this);
    // clock_ supplies the milliseconds that refresh compares with textShownMs_.
    clock_.start();
    updateClipButton();
}

bool LevelMeter::eventFilter(QObject* watched, QEvent* event) {
    // A move or resize of the button rebuilds the cached pixmaps and repaints; the event itself is
    // passed on unchanged.
    if (watched == cmdClip_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        renderScale();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

int LevelMeter::textWidth() const {
    // The widest the numbers get (two digits before the separator: the scale ends at
    // -60 dBFS), in the language shown, and a little room for the glyphs' overhang.
    const QFontMetrics metrics = fontMetrics();
    QString widest = QStringLiteral("\u2212inf");
    // Each digit d is tried as −dd followed by the decimal point and d, and the widest in the
    // current font is kept, so the text area does not move as the numbers change.
    for (QChar digit : QStringLiteral("0123456789")) {
        const QString number =
            QString(QChar(0x2212)) + digit + digit + locale().decimalPoint() + digit;
        if (metrics.horizontalAdvance(number) > metrics.horizontalAdvance(widest)) widest = number;
    }
    return metrics.horizontalAdvance(numbersText(widest, widest)) + metrics.averageCharWidth();
}

QSize LevelMeter::sizeHint() const {
    const int textWidth = this->textWidth();
    // The width is 360 pixels for the bar and the scale plus the text. The height is the larger of
    // bar, ticks, one text line and 4 pixels, or the button's own height.
    return {360 + textWidth, std::max(kBarHeight + kTickHeight + fontMetrics().height() + 4,
                                      cmdClip_->sizeHint().height())};
}

QSize LevelMeter::minimumSizeHint() const {
    return {240, sizeHint().height()};
}

int LevelMeter::barX(double dbfs) const {
    // The bar's left edge plus the scale fraction of its width, rounded: a fraction of 0.5 on a
    // bar at x 2, 300 wide, gives 152.
    return bar_.left() +
           static_cast<int>(std::lround(LevelMeterModel::ScalePosition(dbfs) * bar_.width()));
}

void LevelMeter::renderScale() {
    const int textWidth = this->textWidth();
    // The numbers end 6 pixels left of the button and the bar ends 8 pixels before the numbers,
    // but the bar is never narrower than 10 pixels.
    const int textRight = cmdClip_->geometry().left() - 6;
    textArea_ = QRect(textRight - textWidth, 0, textWidth, height());
    bar_ = QRect(2, 2, std::max(textArea_.left() - 8 - 2, 10), kBarHeight);
    const QRect bar = bar_;
    // dark_ is the whole widget as it looks with no level: the window colour, the dimmed bar, the
    // ticks and the scale numbers. paintEvent copies its dirty parts first.
    dark_ = QPixmap(size());
    dark_.fill(palette().color(QPalette::Window));
    QPainter painter(&dark_);
    painter.fillRect(bar, barGradient(bar, false));
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    // Scale numbers use three quarters of the font's point size, but no less than 6 points; 6 is
    // also used when the font has no point size (-1).
    small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
    painter.setFont(small);
    const QFontMetrics metrics(small);
    for (double tick : kTicks) {
        const int x = barX(tick);
        painter.drawLine(x, bar.bottom() + 1, x, bar.bottom() + kTickHeight);
    }
    for (double tick : kLabelledTicks) {
        const int x = barX(tick);
        const QString label = QString::number(static_cast<int>(tick)).replace('-', QChar(0x2212));
        const int width = metrics.horizontalAdvance(label);
        // Each label is centred on its tick, but kept from sticking out past the widget's left
        // edge or the bar's right end.
        const int left = std::clamp(x - width / 2, 0, bar.right() - width);
        painter.drawText(left, bar.bottom() + kTickHeight + metrics.ascent() + 1, label);
    }
    painter.end();
    // lit_ is only the size of the bar and holds its bright form, from which paintEvent copies the
    // lit stretches.
    lit_ = QPixmap(bar.size());
    QPainter litPainter(&lit_);
    litPainter.fillRect(QRect(QPoint(0, 0), bar.size()),
                        barGradient(QRect(QPoint(0, 0), bar.size()), true));
    // With the shown positions set to −1, the next refresh always sees a change and repaints the
    // bar.
    shownRms_ = shownPeak_ = shownHold_ = -1;
}

void LevelMeter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    renderScale();
}

void LevelMeter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::PaletteChange ||
        type == QEvent::LanguageChange || type == QEvent::LocaleChange) {
        if (type == QEvent::LanguageChange || type == QEvent::LocaleChange) {
            cmdClip_->setText(tr("Clip"));
            updateClipButton();
            updateGeometry();
            text_.clear();
            // Halving the minimum keeps nowMs minus it from overflowing, and makes the next
            // refresh rewrite the text at once.
            textShownMs_ = std::numeric_limits<std::int64_t>::min() / 2;
        }
        renderScale();
        update();
    }
}

void LevelMeter::showLevel(double peakDbfs, double rmsDbfs, bool clipped) {
    showLevel(peakDbfs, rmsDbfs, clipped, clock_.elapsed());
}

void LevelMeter::showLevel(double peakDbfs, double rmsDbfs, bool clipped, std::int64_t nowMs) {
    // The button is restyled only when the clip light changes, not on every block.
    const bool wasLit = model_.clipLit();
    model_.show(peakDbfs, rmsDbfs, clipped, nowMs);
    if (model_.clipLit() != wasLit) updateClipButton();
    refresh(nowMs);
}

void LevelMeter::clear() {
    model_.clear();
    refresh(clock_.elapsed());
}

void LevelMeter::refresh(std::int64_t nowMs) {
    const QRect& bar = bar_;
    // With no active level, both bar ends sit at the left edge and there is no hold mark (−1).
    const int rms = model_.active() ? barX(model_.rmsDbfs()) : bar.left();
    const int peak = model_.active() ? barX(model_.peakDbfs()) : bar.left();
    const int hold = model_.active() ? barX(model_.holdDbfs()) : -1;
    // The bar is not repainted when all three pixel positions equal those painted last.
    if (rms != shownRms_ || peak != shownPeak_ || hold != shownHold_) {
        // Only the stretch between the old and new ends of the bar and the hold marks.
        int left = std::min({rms, peak, shownRms_, shownPeak_});
        int right = std::max({rms, peak, shownRms_, shownPeak_});
        if (hold != shownHold_) {
            // A hold mark covers x − 1 and x, so one pixel of margin on each side covers both the
            // old and the new mark; −1 means no mark.
            for (int x : {hold, shownHold_}) {
                if (x < 0) continue;
                left = std::min(left, x - 1);
                right = std::max(right, x + 1);
            }
        }
        left = std::max(left, bar.left());
        // The area is widened by 2 so that the pixel at right is covered too: ends moving from 100
        // to 140 repaint x 100 to 141.
        update(QRect(left, bar.top(), right - left + 2, bar.height()));
    }
    // The numbers change at most every kTextIntervalMs (and at once when the input closes).
    if (model_.active() && nowMs - textShownMs_ < kTextIntervalMs) return;
    QString text;
    if (model_.active())
        text = numbersText(levelNumber(model_.peakDbfs(), locale()),
                           levelNumber(model_.rmsDbfs(), locale()));
    // The timestamp advances whenever the text is recomputed, even if it comes out the same.
    textShownMs_ = nowMs;
    // An inactive model gives an empty text, which repaints the text area blank.
    if (text != text_) {
        text_ = text;
        update(textArea_);
    }
}

void LevelMeter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // A size change that resizeEvent has not yet handled rebuilds the caches before they are
    // copied.
    if (dark_.size() != size()) renderScale();
    painter.drawPixmap(dirty, dark_, dirty);
    const QRect& bar = bar_;
    if (model_.active() && dirty.intersects(bar)) {
        // The shown positions are recorded at paint time, so refresh compares with what is on
        // screen.
        shownRms_ = barX(model_.rmsDbfs());
        shownPeak_ = barX(model_.peakDbfs());
        shownHold_ = barX(model_.holdDbfs());
        const int rmsWidth = shownRms_ - bar.left();
        const int peakWidth = shownPeak_ - bar.left();
        painter.setClipRect(dirty);
        // With RMS at 120 and peak at 160 on a bar starting at 2, the first 118 pixels are copied
        // fully bright and the next 40 at 55% opacity.
        painter.drawPixmap(bar.topLeft(), lit_, QRect(0, 0, rmsWidth, bar.height()));
        painter.setOpacity(0.55);
        painter.drawPixmap(QPoint(shownRms_, bar.top()), lit_,
                           QRect(rmsWidth, 0, peakWidth - rmsWidth, bar.height()));
        painter.setOpacity(1.0);
        // A hold mark at the bar's very left edge is not drawn.
        if (shownHold_ > bar.left())
            painter.fillRect(QRect(shownHold_ - 1, bar.top(), 2, bar.height()),
                             palette().color(QPalette::WindowText));
    } else if (dirty.intersects(bar)) {
        // The bar keeps dark_'s look, and the positions are set to match refresh's values for an
        // inactive model.
        shownRms_ = shownPeak_ = bar.left();
        shownHold_ = -1;
    }
    const QRect& text = textArea_;
    if (dirty.intersects(text) && !text_.isEmpty()) {
        painter.setClipRect(dirty);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, text_);
    }
}

void LevelMeter::updateClipButton() {
    const bool lit = model_.clipLit();
    // The button is enabled only while the clip light is on; its red style, tooltip and accessible
    // description follow the same state.
    cmdClip_->setEnabled(lit);
    cmdClip_->setStyleSheet(lit ? QStringLiteral("QPushButton { background-color: rgb(220, 40, "
                                                 "30); color: white; font-weight: bold; }")
                                : QString());
    cmdClip_->setToolTip(lit ? tr("The input reached full scale (clipping). Press to reset.")
                             : tr("Lights when the input reaches full scale (clipping)."));
    cmdClip_->setAccessibleDescription(cmdClip_->toolTip());
}

}  // namespace tarvo
