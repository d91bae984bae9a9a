// The user's hand on the controls of "Generate as…", found by their object names.
#pragma once

#include "ui/generate_as_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtGlobal>

namespace uitest {

// Finds the controls of a dialog by object name and sets them through their own setters, so the
// dialog hears of a change by its controls' signals. A name that is missing or belongs to another
// type of control ends the test program in qFatal, which is why callers use the returned pointer
// unchecked.
template <typename Control>
Control* child(const QObject& dialog, const char* name) {
    auto* control = dialog.findChild<Control*>(QLatin1String(name));
    if (control == nullptr) {
        qFatal("no control %s", name);
    }
    return control;
}

inline void type(ui::GenerateAsDialog& d, const QString& path) {
    child<QLineEdit>(d, "outputPath")->setText(path);
}
inline void check(ui::GenerateAsDialog& d, const char* name, bool on = true) {
    child<QAbstractButton>(d, name)->setChecked(on);
}
inline void number(ui::GenerateAsDialog& d, const char* name, double value) {
    // Looked up without child(), because a miss is normal here: the field is then a
    // QDoubleSpinBox. The cast drops a fraction, so 2.9 is set as 2.
    if (auto* whole = d.findChild<QSpinBox*>(QLatin1String(name))) {
        whole->setValue(static_cast<int>(value));
    } else {
        child<QDoubleSpinBox>(d, name)->setValue(value);
    }
}
inline void pick(ui::GenerateAsDialog& d, const char* name, int index) {
    child<QComboBox>(d, name)->setCurrentIndex(index);
}
inline void region(ui::GenerateAsDialog& d, int x, int y, int width, int height) {
    check(d, "wholeImage", false);
    number(d, "regionX", x);
    number(d, "regionY", y);
    number(d, "regionWidth", width);
    number(d, "regionHeight", height);
}

// Indexes of the dialog's drop-down lists.
inline constexpr int kUpZ = 0;
inline constexpr int kUpY = 1;
inline constexpr int kHoles = 1;

} // namespace uitest
