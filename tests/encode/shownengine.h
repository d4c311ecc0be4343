/*
 * Test helpers for driving the encoding engine. ShownEngine owns an EncodeEngine and passes each
 * start outcome, and the last outcome after every finished signal, to ShowEncodeOutcome with the
 * fake dialogs. EncodeToEnd instead runs one encode synchronously and returns its final outcome.
 */
#pragma once

#include <QObject>
#include <QSignalSpy>
#include <string>

#include "encode/encodeengine.h"
#include "encode/encodemessages.h"
#include "fakes/fake_dialogs.h"

namespace tarvo::testing {

// The engine with its outcomes shown in message boxes, as the encoder dialog shows them.
struct ShownEngine {
    ShownEngine(platform::AudioLibrary& library, fakes::FakeDialogs& dialogs)
        : engine(library), dialogs(dialogs) {
        // Connected here so that outcomes reported only at the end also reach the dialogs, not
        // just the ones returned when a run starts.
        QObject::connect(&engine, &EncodeEngine::finished, [this](bool, int) {
            ShowEncodeOutcome(this->dialogs, engine.lastOutcome());
        });
    }
    // True when the encoding started.
    bool EncodeFile(const std::string& source, const std::string& type, const std::string& output,
                    const EncodeInputs& inputs) {
        return shown(engine.EncodeFile(source, type, output, inputs));
    }
    bool EncodeWMA(const std::string& source, const std::string& output,
                   const EncodeInputs& inputs) {
        return shown(engine.EncodeWMA(source, output, inputs));
    }
    void Exit() { engine.Exit(); }
    bool isEncoding() const { return engine.isEncoding(); }

    EncodeEngine engine;
    fakes::FakeDialogs& dialogs;

private:
    // Shows Started outcomes as well as failures, but only Started counts as true.
    bool shown(const EncodeOutcome& outcome) {
        ShowEncodeOutcome(dialogs, outcome);
        return outcome.status == EncodeStatus::Started;
    }
};

// One encoding run to its end; the start's outcome when it did not start.
inline EncodeOutcome EncodeToEnd(platform::AudioLibrary& library, const std::string& source,
                                 const std::string& type, const std::string& output,
                                 const EncodeInputs& inputs) {
    EncodeEngine engine(library);
    // Attached before the start, so a finished signal emitted during EncodeFile is still counted.
    QSignalSpy finished(&engine, &EncodeEngine::finished);
    const EncodeOutcome start = engine.EncodeFile(source, type, output, inputs);
    // If the start fails, or finished does not arrive within 120 s, the start outcome is returned,
    // so a timeout reports Started.
    if (start.status != EncodeStatus::Started || !finished.wait(120000)) return start;
    return engine.lastOutcome();
}

inline int statusOf(EncodeStatus status) {
    return static_cast<int>(status);
}

}  // namespace tarvo::testing
