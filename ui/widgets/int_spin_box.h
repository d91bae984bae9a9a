// IntSpinBox: an integer spin box whose value is the number being typed, limited to its range.
#pragma once

#include <QAbstractSpinBox>

#include <optional>

namespace ui {

// Reads text as a whole number: an optional "+" or "-", then one or more digits 0-9, and nothing
// else. A number beyond the 64-bit range is saturated. Returns nothing for any other text.
std::optional<long long> parseWholeNumber(const QString& text);

// Unlike QSpinBox, this box lets the user type any number made of digits and signs, also one
// beyond its limits, and reads that text whenever it is asked: a number above the maximum reads
// as the maximum, one below the minimum as the minimum, and text that is no number (an empty box,
// a lone "-") as the last number the box held.
class IntSpinBox : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit IntSpinBox(QWidget* parent = nullptr);

    int minimum() const noexcept { return m_minimum; }
    int maximum() const noexcept { return m_maximum; }
    // Sets both limits; a value outside them is pulled inside and shown so.
    void setRange(int minimum, int maximum);
    // A maximum below the current value pulls the value down to it; a higher one leaves the value.
    void setMaximum(int maximum);

    // The number in the box limited to the range (see the class comment).
    int value() const;
    // Shows value, limited to the range.
    void setValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int limited(long long number) const noexcept;

    int m_minimum = 0;
    int m_maximum = 99;
    long long m_lastNumber = 0;
};

} // namespace ui
