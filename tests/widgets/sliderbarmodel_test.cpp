#include "widgets/sliderbarmodel.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The placement and drag arithmetic on the worked examples and the edges.
TEST(SliderBarArithmetic, PlacementAndDragExamples) {
    // Maximum 10, track 200, cue 15.
    EXPECT_EQ(cueLeftFor(200, 15, 10, 10), 185);
    EXPECT_EQ(cueLeftFor(200, 15, 5, 10), 92);
    EXPECT_EQ(cueLeftFor(200, 15, 0, 10), 0);
    EXPECT_EQ(cueLeftFor(200, 15, 5, 0), 0);
    EXPECT_EQ(cueLeftFor(200, 15, 5, -3), 0);
    // Large values do not overflow: three hours of milliseconds.
    EXPECT_EQ(cueLeftFor(2000, 15, 10'800'000, 10'800'000), 1985);

    EXPECT_EQ(dragLeftFor(100, 500, 200, 15), 185);  // limited to the right end
    EXPECT_EQ(dragLeftFor(100, -99, 200, 15), 0);    // left + x = 1
    EXPECT_EQ(dragLeftFor(100, -150, 200, 15), 0);
    EXPECT_EQ(dragLeftFor(100, -98.5, 200, 15), 2);  // 1.5 rounds to even
    EXPECT_EQ(dragLeftFor(100, -97.5, 200, 15), 2);  // 2.5 rounds to even
    EXPECT_EQ(dragLeftFor(40, 10.6, 200, 15), 51);

    EXPECT_EQ(dragPositionFor(10, 185, 200), 9);  // right end gives less than Maximum
    EXPECT_EQ(dragPositionFor(10, 0, 200), 0);
    EXPECT_EQ(dragPositionFor(10, 50, 0), 0);
}

// Which property writes are accepted, starting from the stored defaults or the main window's
// instance.
TEST(SliderBarModel, WriteAcceptanceRules) {
    enum Prop { Pos, Max, Min };
    struct Case {
        const char* what;
        SliderBarProperties stored;
        Prop prop;
        std::int32_t value;
        bool accepted;
    };
    const SliderBarProperties defaults{};
    const SliderBarProperties mainWindow{.maximum = 10, .minimum = 0, .position = 0};
    const Case cases[] = {
        {"Position 0 below default Minimum 1", defaults, Pos, 0, false},
        {"Position 1 at default Minimum", defaults, Pos, 1, true},
        {"Position at Maximum", defaults, Pos, 100, true},
        {"Position above Maximum", defaults, Pos, 101, false},
        {"main window accepts 0", mainWindow, Pos, 0, true},
        {"main window refuses 11", mainWindow, Pos, 11, false},
        {"Maximum 1", defaults, Max, 1, false},
        {"Maximum equal to Minimum", SliderBarProperties{.minimum = 5}, Max, 5, false},
        {"Maximum above Minimum", SliderBarProperties{.minimum = 5}, Max, 6, true},
        {"Maximum 2 over Minimum 0", mainWindow, Max, 2, true},
        {"Maximum below current Position", defaults, Max, 20, true},
        {"Minimum 0", defaults, Min, 0, false},
        {"Minimum 1", defaults, Min, 1, false},
        {"Minimum 2", defaults, Min, 2, true},
        {"Minimum equal to Maximum", mainWindow, Min, 10, false},
    };
    for (const auto& c : cases) {
        SliderBarModel m;
        m.readProperties(c.stored);
        const auto before = std::tuple{m.Position(), m.Maximum(), m.Minimum()};
        bool accepted = false;
        switch (c.prop) {
            case Pos:
                accepted = m.setPosition(c.value);
                break;
            case Max:
                accepted = m.setMaximum(c.value);
                break;
            case Min:
                accepted = m.setMinimum(c.value);
                break;
        }
        EXPECT_EQ(accepted, c.accepted) << c.what;
        auto after = before;
        if (accepted) {
            if (c.prop == Pos) std::get<0>(after) = c.value;
            if (c.prop == Max) std::get<1>(after) = c.value;
            if (c.prop == Min) std::get<2>(after) = c.value;
        }
        EXPECT_EQ((std::tuple{m.Position(), m.Maximum(), m.Minimum()}), after) << c.what;
    }
}

// Stored properties are taken without checks (defaults 100/1/50) and the cue is placed;
// a Maximum write does not move the cue.
TEST(SliderBarModel, ReadPropertiesPlacesCueWithoutChecks) {
    SliderBarModel m;
    m.setGeometry(200, 15);
    m.readProperties({});
    EXPECT_EQ(std::tuple(m.Maximum(), m.Minimum(), m.Position()), std::tuple(100, 1, 50));
    EXPECT_EQ(m.cueLeft(), 92);  // 185 * 50 / 100

    m.readProperties({.maximum = 0, .minimum = 7, .position = -4});
    EXPECT_EQ(std::tuple(m.Maximum(), m.Minimum(), m.Position()), std::tuple(0, 7, -4));
    EXPECT_EQ(m.cueLeft(), 0);

    m.readProperties({.maximum = 10, .minimum = 0, .position = 10});
    EXPECT_EQ(m.cueLeft(), 185);
    ASSERT_TRUE(m.setMaximum(20));
    EXPECT_EQ(m.cueLeft(), 185);
    ASSERT_TRUE(m.setPosition(10));
    EXPECT_EQ(m.cueLeft(), 92);
}

// A drag moves the cue to the pointer, sets Position from the whole track width, refuses code
// writes until released, and only a press starts it.
TEST(SliderBarModel, DragMovesCueAndBlocksWrites) {
    SliderBarModel m;
    m.setGeometry(200, 15);
    m.readProperties({.maximum = 10, .minimum = 0, .position = 0});
    m.dragTo(100);  // no press: nothing happens
    EXPECT_EQ(m.cueLeft(), 0);

    m.press();
    m.dragTo(300);  // past the right end
    EXPECT_EQ(m.cueLeft(), 185);
    EXPECT_EQ(m.Position(), 9);
    EXPECT_FALSE(m.setPosition(5));
    EXPECT_EQ(m.Position(), 9);
    EXPECT_EQ(m.cueLeft(), 185);
    m.dragTo(-184);  // left + x = 1
    EXPECT_EQ(m.cueLeft(), 0);
    EXPECT_EQ(m.Position(), 0);
    m.release();
    EXPECT_FALSE(m.dragging());
    EXPECT_TRUE(m.setPosition(5));
    EXPECT_EQ(m.cueLeft(), 92);
}

// A keyboard step moves the cue by a twentieth of the track as a drag does.
TEST(SliderBarModel, KeyboardStepIsADragStep) {
    SliderBarModel m;
    m.setGeometry(200, 15);
    m.readProperties({.maximum = 10, .minimum = 0, .position = 0});
    ASSERT_TRUE(m.keyDrag(+1));
    EXPECT_EQ(m.cueLeft(), 10);
    EXPECT_EQ(m.Position(), 0);  // 10 * 10 / 200
    m.release();
    ASSERT_TRUE(m.keyDrag(+1));
    m.release();
    EXPECT_EQ(m.Position(), 1);  // 10 * 20 / 200
    ASSERT_TRUE(m.keyDrag(-1));
    m.release();
    ASSERT_TRUE(m.keyDrag(-1));
    m.release();
    EXPECT_EQ(m.cueLeft(), 0);
    m.press();
    EXPECT_FALSE(m.keyDrag(+1));  // not during a mouse drag
}

}  // namespace
}  // namespace tarvo
