// NumberSpinBox: a spin box of real numbers that shows each value in as few digits as it needs.
#include "ui/widgets/number_spin_box.h"

#include <QLocale>

namespace ui {

NumberSpinBox::NumberSpinBox(double minimum, double maximum, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(9);
    setRange(minimum, maximum);
}

QString NumberSpinBox::textFromValue(double value) const {
    QLocale shown = locale();
    // Group separators would make a typed-over value fail the box's own validation.
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    return shown.toString(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace ui
