// NumberSpinBox: a spin box of real numbers that shows each value in as few digits as it needs.
#pragma once

#include <QDoubleSpinBox>

namespace ui {

// A QDoubleSpinBox shows a fixed count of decimals ("1.000000"); this one keeps nine, so that
// small scales and errors survive, but writes "1" and "0.25".
class NumberSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    NumberSpinBox(double minimum, double maximum, QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
};

} // namespace ui
