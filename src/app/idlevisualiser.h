#pragma once

#include <QWidget>

#include "visualiser/visualiser.h"

namespace tarvo {

// The visualiser area for a program without the live visualiser: keeps the on switch and
// draws nothing (the window's background shows through).
class IdleVisualiser : public QWidget, public Visualiser {
public:
    explicit IdleVisualiser(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("xVis");
        setFixedSize(208, 54);
    }
    void setVis(bool on) override { on_ = on; }
    bool vis() const override { return on_; }
    void Init() override {}

private:
    bool on_ = false;
};

}  // namespace tarvo
