#pragma once

#include <QWidget>

#include "visualiser/visualiser.h"

namespace tarvo {

// A visualiser area for window tests that are not about the visualiser: keeps the on
// switch and draws nothing.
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
