#include "widgets/sliderbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace tarvo {
namespace {

class SliderBarWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "sliderbar_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }
    void SetUp() override {
        bar.resize(200, 18);
        bar.readProperties({.maximum = 10, .minimum = 0, .position = 0});
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QObject::connect(&bar, &SliderBar::dragEnded, [this](std::int32_t p) {
            ended.push_back(p);
            bar.setPosition(2);  // refused: the drag flag is still set while notifying
        });
        QObject::connect(&bar, &SliderBar::propertyChanged,
                         [this](const QString& name) { changed.push_back(name); });
    }
    SliderBar bar;
    std::vector<std::int32_t> ended;
    std::vector<QString> changed;
};

// A mouse drag moves the cue to the pointer, refuses code writes while it lasts and reports
// the value when the button is released.
TEST_F(SliderBarWidget, MouseDragRefusesWritesAndNotifiesAtRelease) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 9));
    EXPECT_TRUE(bar.dragging());
    QTest::mouseMove(&bar, QPoint(190, 9));
    EXPECT_EQ(bar.cueLeft(), 185);
    EXPECT_EQ(bar.Position(), 9);
    bar.setPosition(4);
    EXPECT_EQ(bar.Position(), 9);
    EXPECT_EQ(bar.cueLeft(), 185);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(190, 9));
    EXPECT_FALSE(bar.dragging());
    EXPECT_EQ(ended, std::vector<std::int32_t>{9});
    EXPECT_EQ(bar.Position(), 9);
    bar.setPosition(4);
    EXPECT_EQ(bar.Position(), 4);
    EXPECT_EQ(bar.cueLeft(), 74);  // 185 * 4 / 10
}

// Only a left-button press on the cue starts a drag.
TEST_F(SliderBarWidget, PressesOffTheCueOrWithOtherButtonsDoNothing) {
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 9));
    EXPECT_FALSE(bar.dragging());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 9));
    QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(5, 9));
    EXPECT_FALSE(bar.dragging());
    QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(5, 9));
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(bar.Position(), 0);
}

// Left and Right keys move the cue a drag step and notify like a drag.
TEST_F(SliderBarWidget, ArrowKeysStepLikeADrag) {
    for (int i = 0; i < 4; ++i) QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.cueLeft(), 40);
    EXPECT_EQ(bar.Position(), 2);  // 10 * 40 / 200
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.cueLeft(), 30);
    EXPECT_EQ(ended, (std::vector<std::int32_t>{0, 1, 1, 2, 1}));
}

// Which writes are reported as property changes, accepted or not.
TEST_F(SliderBarWidget, ReportsPropertyChanges) {
    bar.setPosition(11);  // refused: not reported
    bar.setPosition(3);   // accepted
    bar.setMaximum(1);    // refused, still reported
    bar.setMinimum(0);    // refused, still reported
    bar.setSliderEnabled(false);
    bar.setCueImage(QPixmap(4, 4));
    bar.setCueColor(0x008000);  // colours are not reported
    EXPECT_EQ(changed,
              (std::vector<QString>{"Position", "Maximum", "Minimum", "Enabled", "CueImage"}));
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(colorFromBgr(bar.CueColor()), QColor(0, 128, 0));
}

}  // namespace
}  // namespace tarvo
