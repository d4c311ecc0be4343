/*
 * Runs one encoding for the command line. The chosen format and list positions are applied to a
 * fresh encoder form, its inputs are handed to the engine, and a local event loop runs until the
 * engine signals it has finished. The engine's start and progress signals redraw one progress line
 * on the error stream's display, while a timer polls the interrupt count and asks the engine to
 * exit. The engine's last outcome then decides between a one-line failure note and the success
 * notes followed by the result line.
 */
#include "cli/encodecommand.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "cli/encodechoices.h"
#include "cli/encodefailure.h"
#include "encode/encodeengine.h"
#include "encode/encodemessages.h"
#include "encode/encoderform.h"
#include "encode/encoderprograms.h"
#include "encode/progresstext.h"

namespace tarvo::cli {
namespace {

constexpr int kInterruptPollMs = 100;
constexpr int kLogBarColumns = 20;  // the bar's width where no terminal tells one

bool isOggIndex(int index) {
    return index == 2 || index == 3;
}

void applyChoices(const EncodeRequest& request, EncoderForm& form) {
    // The format is chosen before any position is applied; each position then selects within that
    // format's lists.
    form.chooseFormat(request.formatIndex);
    const bool wma = request.formatIndex == kWmaIndex;
    if (const auto p = request.bitratePosition) {
        if (wma) {
            form.selectWmaBitrate(*p);
        } else if (request.formatIndex == EncoderForm::kFlac) {
            form.selectFlacLevel(*p);
        } else if (request.formatIndex == EncoderForm::kOpus) {
            form.selectOpusBitrate(*p);
        } else if (isOggIndex(request.formatIndex)) {
            form.selectOggBitrate(*p);
        } else {
            form.selectMp3Bitrate(*p);
        }
    }
    // For WMA, the mode and frequency positions go to its sample and rate lists instead.
    if (const auto p = request.modePosition) wma ? form.selectSample(*p) : form.selectMode(*p);
    if (const auto p = request.freqPosition) wma ? form.selectRate(*p) : form.selectFrequency(*p);
}

}  // namespace

std::string ProgressLine(std::int64_t positionBytes, std::int64_t lengthBytes, int barColumns) {
    std::string line = "Encoder Progress : ";
    if (barColumns >= 3) {
        // The two brackets take two of the columns. At barColumns 12 and 1/3 done, inner is 10 and
        // filled is 3 (truncated), giving "[###       ] ". A length of 0 leaves the bar empty.
        const int inner = barColumns - 2;
        const double fraction =
            lengthBytes > 0
                ? std::clamp(static_cast<double>(positionBytes) / static_cast<double>(lengthBytes),
                             0.0, 1.0)
                : 0.0;
        const int filled = static_cast<int>(fraction * inner);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(inner - filled), ' ') + "] ";
    }
    return line + PercentText(positionBytes, lengthBytes) +
           PositionLengthText(positionBytes, lengthBytes);
}

int RunEncode(const EncodeRequest& request, Services& services, Console& console,
              const Interrupts& interrupts) {
    EncodeEngine engine(services.encodingLibrary());
    EncoderForm form;
    applyChoices(request, form);
    EncodeInputs inputs = form.inputs(WithTrailingSeparator(services.files().programFolder()));
    if (request.opusKbps) inputs.fields.opusKbps = std::to_string(*request.opusKbps);

    StatusDisplay& display = console.progress();
    const auto showProgress = [&](std::int64_t positionBytes, std::int64_t lengthBytes,
                                  bool force) {
        // On a terminal, the bar gets the width left beside the bar-less text, minus one free
        // column and minus 3 for the brackets and the blank: 80 columns with 40 columns of text
        // give 36. A result below 3 drops the bar.
        int bar = kLogBarColumns;
        if (display.terminal()) {
            // What is left of the terminal's width beside the texts, one column kept free.
            bar = display.columns() - 1 -
                  static_cast<int>(ProgressLine(positionBytes, lengthBytes, 0).size()) - 3;
        }
        display.show({ProgressLine(positionBytes, lengthBytes, bar)}, force);
    };
    QEventLoop loop;
    std::int64_t lastPosition = 0, lastLength = 0;
    // The start forces a line; progress updates are unforced and so are throttled off a terminal.
    QObject::connect(&engine, &EncodeEngine::started, [&](qint64 lengthBytes) {
        lastLength = lengthBytes;
        showProgress(0, lengthBytes, true);
    });
    QObject::connect(&engine, &EncodeEngine::progress,
                     [&](qint64 positionBytes, qint64 lengthBytes) {
                         lastPosition = positionBytes;
                         lastLength = lengthBytes;
                         showProgress(positionBytes, lengthBytes, false);
                     });
    // The finished signal's arguments are unused; the outcome is read from the engine after the
    // loop.
    QObject::connect(&engine, &EncodeEngine::finished, [&](bool, int) { loop.quit(); });

    const EncodeOutcome start =
        request.formatIndex == kWmaIndex
            ? engine.EncodeWMA(request.input, request.output, inputs)
            : engine.EncodeFile(request.input, EncoderForm::typeName(request.formatIndex),
                                request.output, inputs);
    // A refused start never enters the loop, so its failure is reported at once.
    if (start.status != EncodeStatus::Started) {
        console.note(EncodeFailureLine(start));
        return 1;
    }
    QTimer interruptPoll;
    QObject::connect(&interruptPoll, &QTimer::timeout, [&] {
        if (interrupts.count() > 0 && engine.isEncoding()) {
            engine.Exit();
            // The timer stops after the first Exit request, so Exit is called at most once.
            interruptPoll.stop();
        }
    });
    interruptPoll.start(kInterruptPollMs);
    loop.exec();
    interruptPoll.stop();

    const EncodeOutcome& outcome = engine.lastOutcome();
    if (!outcome.succeeded()) {
        console.note(EncodeFailureLine(outcome));
        return 1;
    }
    // A forced redraw with the last reported values shows the final state even when the last
    // update was throttled.
    showProgress(lastPosition, lastLength, true);
    for (const std::string& note : EncodeNoteLines(outcome)) console.note(note);
    console.note("written as: " + WrittenFormatText(outcome.written));
    console.result("Encoded " + request.output);
    return 0;
}

}  // namespace tarvo::cli
