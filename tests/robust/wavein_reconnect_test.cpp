#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/pulse/pulsewavein.h"
#include "platform/pulse/selectedsource.h"
#include "robust/private_server.h"

using namespace tarvo::platform;

namespace {

// Adds a block and waits up to 3 s for it to come back; true when it did.
bool blockComesBack(WaveIn& in, WaveInHandle handle, WaveHeader& header,
                    std::atomic<int>& returned) {
    const int before = returned.load();
    if (in.addBuffer(handle, &header, sizeof header) != WAVEIN_OK) return false;
    for (int i = 0; i < 300 && returned.load() == before; ++i) QThread::msleep(10);
    in.unprepareHeader(handle, &header, sizeof header);
    in.prepareHeader(handle, &header, sizeof header);
    return returned.load() > before;
}

// The visualiser's input outlives its server: while the server is gone adding a block
// fails, and once it is back the input delivers blocks again without being reopened. The
// broken stream leaves the program's streams at once (a later choice of source must not
// move whatever stream the server gives its index next).
TEST(WaveInReconnect, InputComesBackWithTheServer) {
    tarvo::testing::PrivateServer server;
    ASSERT_TRUE(server.start());
    ::setenv("PULSE_SERVER", server.address().toUtf8().constData(), 1);
    pulse::SelectedSource selected;
    PulseWaveIn waveIn("tarvo-wavein-reconnect-test", &selected);
    std::atomic<int> returned{0};
    WaveInHandle handle = 0;
    const WaveFormat format{kWaveFormatPcm, 1, 8000, 8000, 1, 8, 0};
    ASSERT_EQ(waveIn.open(&handle, 0, format, [&](const WaveHeader&) { ++returned; }), WAVEIN_OK);
    ASSERT_EQ(waveIn.start(handle), WAVEIN_OK);
    std::vector<std::uint8_t> buffer(800);  // 0.1 s
    WaveHeader header;
    header.data = buffer.data();
    header.bufferLengthBytes = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(waveIn.prepareHeader(handle, &header, sizeof header), WAVEIN_OK);
    EXPECT_TRUE(blockComesBack(waveIn, handle, header, returned));

    EXPECT_EQ(selected.streams().size(), 1u);

    ASSERT_TRUE(server.kill());
    QThread::msleep(300);
    EXPECT_TRUE(selected.streams().empty());
    EXPECT_FALSE(blockComesBack(waveIn, handle, header, returned));
    ASSERT_TRUE(server.start());
    bool back = false;
    for (int i = 0; i < 50 && !back; ++i) {
        back = blockComesBack(waveIn, handle, header, returned);
        if (!back) QThread::msleep(100);
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(selected.streams().size(), 1u);
    waveIn.unprepareHeader(handle, &header, sizeof header);
    EXPECT_EQ(waveIn.close(handle), WAVEIN_OK);
}

}  // namespace
