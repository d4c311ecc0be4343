// A sound server that hangs (its process held with SIGSTOP: it still takes connections but
// answers nothing) never holds up a command: record, stop and the status queries answer at
// once through the real MCI service, and so does the visualiser's input. The time the
// server hung is in the recording as silence, counted as one dropout.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mci.h"
#include "platform/mci/mciservice.h"
#include "platform/pulse/pulsewavein.h"
#include "platform/test_folder.h"
#include "robust/private_server.h"

namespace tarvo::testing {
namespace {

// A command that answers later than this counts as one that waited for the server (which
// costs 5 s and more). Record waits 0.15 s at most, the others not at all; the bound leaves
// room for a busy machine.
constexpr qint64 kAnswerMs = 1000;

// Holds the server while it lives (and lets it go when it ends, also when the test failed).
// A detached guard lets the server go after a minute even when the test itself is killed.
class Freeze {
public:
    explicit Freeze(PrivateServer& server) : server_(server) {
        const long pid = server.pid();
        if (pid > 0) {
            QProcess guard;
            guard.setProgram("bash");
            // Its sleep goes with it when it is ended.
            guard.setArguments(
                {"-c", "sleep 60 & s=$!; trap 'kill $s; exit 0' TERM; wait $s; kill -CONT " +
                           QString::number(pid)});
            guard.setStandardOutputFile(QProcess::nullDevice());
            guard.setStandardErrorFile(QProcess::nullDevice());
            guard.startDetached(&guard_);
        }
        held_ = server_.pause();
    }
    ~Freeze() { end(); }
    void end() {
        server_.resume();
        if (guard_ > 0) ::kill(static_cast<pid_t>(guard_), SIGTERM);
        guard_ = 0;
    }
    bool held() const { return held_; }

private:
    PrivateServer& server_;
    bool held_ = false;
    qint64 guard_ = 0;
};

// The MCI service of the program, with how long each command took.
class Device {
public:
    explicit Device(const std::string& spoolFolder)
        : mci_(platform::mci::makeMciService(spoolFolder)) {}

    // Sends `command`; its result code, its reply in `*reply` and how long it took in ms in
    // `*tookMs`.
    std::uint32_t send(const std::string& command, std::string* reply = nullptr,
                       qint64* tookMs = nullptr) {
        std::array<char, 256> buffer{};
        QElapsedTimer took;
        took.start();
        const std::uint32_t code =
            mci_->mciSendString(command, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        slowest_ = std::max(slowest_, took.elapsed());
        if (tookMs) *tookMs = took.elapsed();
        if (reply) *reply = buffer.data();
        return code;
    }
    long long number(const std::string& command) {
        std::string reply;
        if (send(command, &reply) != 0) return -1;
        return std::atoll(reply.c_str());
    }
    double seconds(const std::string& item) {
        send("set capture time format ms");
        return static_cast<double>(number("status capture " + item)) / 1000;
    }
    // The peak of the input since the last reading, in dBFS.
    double peak() {
        std::string reply;
        send("status capture level", &reply);
        return std::atof(reply.c_str());
    }
    // The longest any command took so far, in ms.
    qint64 slowest() const { return slowest_; }

    // Polls `done` (every 50 ms, each poll's commands timed too) until it holds or `ms` passed.
    bool await(const std::function<bool()>& done, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > ms) return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Opens the device in 44.1 kHz mono 16-bit.
    void open() {
        ASSERT_EQ(send("open new type waveaudio alias capture"), 0u);
        ASSERT_EQ(send("set capture alignment 2 bitspersample 16 samplespersec 44100 channels 1 "
                       "bytespersec 88200"),
                  0u);
    }

private:
    std::unique_ptr<platform::Mci> mci_;
    qint64 slowest_ = 0;
};

// Waits `ms` while the server is held, asking the device the window's statistics meanwhile,
// as its timer does.
void holdFor(Device& device, int ms) {
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < ms) {
        device.seconds("length");
        device.send("status capture input");
        device.send("status capture source");
        device.peak();
        QThread::msleep(200);
    }
}

struct Case {
    const char* name;
    bool connectedBefore;  // the service talked to the server before it hung
    bool recordingBefore;  // the recording ran (with input) when the server hung
    bool backBeforeStop;   // the server answers again before Stop
    int holdMs;            // how long the server hangs before Stop (or its return)
};

// Where a recording ends: the clock since Record read just before "stop capture" was sent
// and just after it answered. Reading it only afterwards would count a pause of the test's
// own thread (on a busy machine) as recording time the program lost.
struct StopSpan {
    double beforeSec = 0;
    double afterSec = 0;
    // The recording's length is that of the clock from Record to Stop, within `toleranceSec`.
    void expectHolds(double lengthSec, double toleranceSec) const {
        EXPECT_GE(lengthSec, beforeSec - toleranceSec) << "stopped " << beforeSec << " s in";
        EXPECT_LE(lengthSec, afterSec + toleranceSec) << "stopped " << afterSec << " s in";
    }
};

StopSpan stopCapture(Device& device, const QElapsedTimer& sinceRecord, qint64* tookMs) {
    StopSpan span;
    span.beforeSec = static_cast<double>(sinceRecord.elapsed()) / 1000;
    EXPECT_EQ(device.send("stop capture", nullptr, tookMs), 0u);
    span.afterSec = static_cast<double>(sinceRecord.elapsed()) / 1000;
    return span;
}

// Record and Stop while the server hangs answer at once; the recording holds the time
// between them, the hung part as silence in one dropout, and a recording started while
// the server hung takes its input once the server is back.
TEST(FrozenServer, RecordAndStopAnswerAndTheRecordingKeepsTheClock) {
    // 8 s: longer than a silent stream is kept (5 s), so the recording is on a new stream
    // that the hung server does not make ready when Stop comes.
    for (const Case& c : {Case{"record during the hang, stop during it", true, false, false, 2500},
                          Case{"first contact during the hang", false, false, false, 2500},
                          Case{"hang while recording, stop during it", true, true, false, 8000},
                          Case{"record during the hang, server back", true, false, true, 2500}}) {
        SCOPED_TRACE(c.name);
        PrivateServer server;
        ASSERT_TRUE(server.start());
        ::setenv("PULSE_SERVER", server.address().toUtf8().constData(), 1);
        TestFolder spool;
        Device device(spool.path());
        device.open();
        if (c.connectedBefore && !c.recordingBefore) {
            ASSERT_EQ(device.send("record capture"), 0u);
            ASSERT_TRUE(device.await([&] { return device.seconds("length") > 0.2; }, 10000));
            ASSERT_EQ(device.send("close capture"), 0u);
            device.open();
        }
        QElapsedTimer sinceRecord;
        if (c.recordingBefore) {
            ASSERT_EQ(device.send("record capture"), 0u);
            sinceRecord.start();
            ASSERT_TRUE(device.await([&] { return device.seconds("length") > 1.0; }, 10000));
        }
        const qint64 slowestBefore = device.slowest();
        Freeze freeze(server);
        ASSERT_TRUE(freeze.held());
        QElapsedTimer sinceFreeze;
        sinceFreeze.start();
        if (!c.recordingBefore) {
            qint64 took = 0;
            EXPECT_EQ(device.send("record capture", nullptr, &took), 0u);
            sinceRecord.start();
            EXPECT_LT(took, kAnswerMs) << "record waited for the hung server";
        }
        holdFor(device, c.holdMs);
        const double frozenSec = static_cast<double>(sinceFreeze.elapsed()) / 1000;
        if (c.backBeforeStop) {
            freeze.end();
            // The input comes: the 1 kHz tone of the server's default source.
            EXPECT_TRUE(device.await([&] { return device.peak() > -20; }, 10000))
                << "nothing recorded after the server was back";
        }
        qint64 stopTook = 0;
        const StopSpan stop = stopCapture(device, sinceRecord, &stopTook);
        const double recordedSec = stop.afterSec;
        EXPECT_LT(stopTook, kAnswerMs) << "stop waited for the hung server";
        if (!c.backBeforeStop) {
            EXPECT_LT(device.slowest(), std::max(slowestBefore, kAnswerMs))
                << "a command waited for the hung server";
            std::printf("%s: the slowest command took %lld ms, stop %lld ms\n", c.name,
                        static_cast<long long>(device.slowest()), static_cast<long long>(stopTook));
        }
        freeze.end();

        // The clock between Record and Stop, within a fragment and the keeper's tick.
        stop.expectHolds(device.seconds("length"), 0.25);
        EXPECT_EQ(device.number("status capture dropouts"), 1);
        // The hung time is the silence: from Record on when the recording started in it.
        const double silentSec = c.recordingBefore ? frozenSec : recordedSec;
        if (c.backBeforeStop) {
            EXPECT_NEAR(device.seconds("dropoutlength"), frozenSec, 0.35);
        } else {
            EXPECT_NEAR(device.seconds("dropoutlength"), silentSec, 0.25);
        }
        device.send("close capture");
    }
}

// A server that hangs for a while during a recording and comes back: the recording goes
// on with its input and holds the clock's length. (The test server makes up the time it
// hung with input of its own, as a sound card with a deep buffer would; a gap it leaves is
// silence in at most one dropout.)
TEST(FrozenServer, ARecordingGoesOnAfterTheServerIsBack) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    ::setenv("PULSE_SERVER", server.address().toUtf8().constData(), 1);
    TestFolder spool;
    Device device(spool.path());
    device.open();
    ASSERT_EQ(device.send("record capture"), 0u);
    QElapsedTimer sinceRecord;
    sinceRecord.start();
    ASSERT_TRUE(device.await([&] { return device.seconds("length") > 1.0; }, 10000));
    double frozenSec = 0;
    {
        Freeze freeze(server);
        ASSERT_TRUE(freeze.held());
        QElapsedTimer held;
        held.start();
        holdFor(device, 2500);
        frozenSec = static_cast<double>(held.elapsed()) / 1000;
    }
    device.peak();
    EXPECT_TRUE(device.await([&] { return device.peak() > -20; }, 10000))
        << "nothing recorded after the server was back";
    // What came back is in: the clock from Record on, within the dropout detector's second.
    EXPECT_TRUE(device.await(
        [&] {
            return device.seconds("length") >
                   static_cast<double>(sinceRecord.elapsed()) / 1000 - 1.2;
        },
        10000));
    qint64 stopTook = 0;
    const StopSpan stop = stopCapture(device, sinceRecord, &stopTook);
    EXPECT_LT(stopTook, kAnswerMs);
    stop.expectHolds(device.seconds("length"), 0.3);
    EXPECT_LE(device.number("status capture dropouts"), 1);
    EXPECT_LT(device.seconds("dropoutlength"), frozenSec + 0.35);
}

// The visualiser's input never waits for a hung server: opening, starting, adding and
// withdrawing blocks, resetting and closing all answer at once, and an input opened while
// the server hung delivers blocks once it is back.
TEST(FrozenServer, VisualiserInputNeverWaits) {
    PrivateServer server;
    ASSERT_TRUE(server.start());
    ::setenv("PULSE_SERVER", server.address().toUtf8().constData(), 1);
    for (const bool connectedBefore : {true, false}) {
        SCOPED_TRACE(connectedBefore ? "connected before the hang" : "first contact in the hang");
        platform::PulseWaveIn waveIn("tarvo-frozen-server-test");
        std::atomic<int> returned{0};
        const platform::WaveFormat format{platform::kWaveFormatPcm, 1, 11025, 22050, 2, 16, 0};
        const auto notify = [&](const platform::WaveHeader&) { ++returned; };
        std::vector<std::uint8_t> buffer(1024);
        platform::WaveHeader header;
        header.data = buffer.data();
        header.bufferLengthBytes = static_cast<std::uint32_t>(buffer.size());
        qint64 slowest = 0;
        const auto timed = [&](const std::function<void()>& call) {
            QElapsedTimer took;
            took.start();
            call();
            slowest = std::max(slowest, took.elapsed());
        };
        platform::WaveInHandle first = 0;
        if (connectedBefore) {
            ASSERT_EQ(waveIn.open(&first, 0, format, notify), platform::WAVEIN_OK);
            ASSERT_EQ(waveIn.start(first), platform::WAVEIN_OK);
            ASSERT_EQ(waveIn.prepareHeader(first, &header, sizeof header), platform::WAVEIN_OK);
            ASSERT_EQ(waveIn.addBuffer(first, &header, sizeof header), platform::WAVEIN_OK);
            QElapsedTimer waited;
            waited.start();
            while (returned == 0 && waited.elapsed() < 10000) QThread::msleep(10);
            ASSERT_GT(returned.load(), 0) << "the input delivered nothing before the hang";
            waveIn.unprepareHeader(first, &header, sizeof header);
        }
        platform::WaveInHandle handle = 0;
        {
            Freeze freeze(server);
            ASSERT_TRUE(freeze.held());
            if (first != 0) {
                // A pass of the visualiser on the running input, and its reinitialisation.
                timed([&] {
                    waveIn.prepareHeader(first, &header, sizeof header);
                    waveIn.addBuffer(first, &header, sizeof header);
                });
                QThread::msleep(600);
                timed([&] {
                    waveIn.unprepareHeader(first, &header, sizeof header);
                    waveIn.reset(first);
                    waveIn.close(first);
                });
            }
            timed([&] {
                EXPECT_EQ(waveIn.open(&handle, 0, format, notify), platform::WAVEIN_OK);
                waveIn.start(handle);
            });
            ASSERT_NE(handle, 0u) << "the input did not open while the server hung";
            // Passes every half second for 2.5 s, as the visualiser's wait bound makes them.
            for (int pass = 0; pass < 5; ++pass) {
                timed([&] {
                    waveIn.prepareHeader(handle, &header, sizeof header);
                    waveIn.addBuffer(handle, &header, sizeof header);
                });
                QThread::msleep(500);
                timed([&] { waveIn.unprepareHeader(handle, &header, sizeof header); });
            }
            EXPECT_LT(slowest, kAnswerMs) << "the input waited for the hung server";
            std::printf("the slowest call of the input took %lld ms\n",
                        static_cast<long long>(slowest));
        }
        // Back: blocks come, without reopening.
        const int before = returned.load();
        QElapsedTimer waited;
        waited.start();
        while (returned.load() == before && waited.elapsed() < 15000) {
            waveIn.prepareHeader(handle, &header, sizeof header);
            waveIn.addBuffer(handle, &header, sizeof header);
            QThread::msleep(200);
            waveIn.unprepareHeader(handle, &header, sizeof header);
        }
        EXPECT_GT(returned.load(), before) << "no block came after the server was back";
        waveIn.reset(handle);
        waveIn.close(handle);
    }
}

}  // namespace
}  // namespace tarvo::testing
