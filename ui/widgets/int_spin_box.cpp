// IntSpinBox: an integer spin box whose value is the number being typed, limited to its range.
#include "ui/widgets/int_spin_box.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QStylePainter>

#include <algorithm>
#include <limits>

namespace ui {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

} // namespace

std::optional<long long> parseWholeNumber(const QString& text) {
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
    if (!text.isEmpty() && isSign(text[0])) {
        i = 1;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        const int digit = text[i].unicode() - '0';
        magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

IntSpinBox::IntSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
    setValue(0);
    // The last number is what an empty box or a lone sign reads as, so keep it as the user types.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (const auto number = parseWholeNumber(text)) {
            m_lastNumber = *number;
        }
        update(); // the number typed enables or greys the arrows
    });
    // Once editing is done the box shows the number it reads as.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        const int shown = value();
        if (lineEdit()->text() != QString::number(shown)) {
            setValue(shown);
        }
    });
}

void IntSpinBox::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = std::max(minimum, maximum);
    setValue(value());
}

void IntSpinBox::setMaximum(int maximum) {
    if (maximum == m_maximum) {
        return;
    }
    const int current = value();
    m_maximum = std::max(m_minimum, maximum);
    if (current > m_maximum) {
        setValue(m_maximum);
    }
    // The arrows are drawn enabled or greyed by the limits, also when the value stays.
    update();
}

int IntSpinBox::value() const {
    const auto number = parseWholeNumber(lineEdit()->text());
    return limited(number ? *number : m_lastNumber);
}

void IntSpinBox::setValue(int value) {
    const int shown = limited(value);
    m_lastNumber = shown;
    lineEdit()->setText(QString::number(shown));
    update();
}

void IntSpinBox::stepBy(int steps) {
    setValue(limited(static_cast<long long>(value()) + steps));
}

QValidator::State IntSpinBox::validate(QString& input, int& /*pos*/) const {
    for (const QChar c : input) {
        if (!isDigit(c) && !isSign(c)) {
            return QValidator::Invalid;
        }
    }
    return parseWholeNumber(input) ? QValidator::Acceptable : QValidator::Intermediate;
}

QAbstractSpinBox::StepEnabled IntSpinBox::stepEnabled() const {
    if (isReadOnly()) {
        return StepNone;
    }
    const int current = value();
    StepEnabled enabled = StepNone;
    if (current < m_maximum) {
        enabled |= StepUpEnabled;
    }
    if (current > m_minimum) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

void IntSpinBox::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Fusion draws a spin box's frame one pixel inside its box at the top and at the bottom; the
    // window's boxes show their frame on their edges, like the drop-down list beside them.
    if (style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        option.rect.adjust(0, -1, 0, 1);
    }
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_SpinBox, option);
}

int IntSpinBox::limited(long long number) const noexcept {
    return static_cast<int>(std::clamp<long long>(number, m_minimum, m_maximum));
}

} // namespace ui
