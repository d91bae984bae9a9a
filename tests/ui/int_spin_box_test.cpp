// IntSpinBox: reading the typed number within the limits, and the limits that move.
#include "ui/widgets/int_spin_box.h"

#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <limits>

using ui::IntSpinBox;

namespace {

// Notes which arrows the style was last told to draw as enabled when a paint of a spin box reached
// its up arrow (a paint of the text alone, as the cursor blinks, leaves the arrows as they were).
class ArrowRecordingStyle : public QProxyStyle {
public:
    // Takes its notes and then passes the call on, so the box is drawn as usual. The method is
    // const in QStyle, hence the mutable fields.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override {
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option); spin && control == CC_SpinBox) {
            const QRect up = subControlRect(CC_SpinBox, spin, SC_SpinBoxUp, widget);
            const QRegion painted = painter->paintEngine()->systemClip();
            // An empty clip means that the whole box is painted. Otherwise the centre of the up
            // arrow decides whether the arrows are part of this paint.
            if (painted.isEmpty() || painted.contains(up.center())) {
                drawn = spin->stepEnabled;
                ++arrowPaints;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Means something only once arrowPaints is above 0: before that, neither arrow is marked as
    // enabled.
    mutable QAbstractSpinBox::StepEnabled drawn;
    // Lets a test tell an arrow drawn grey from one that was never drawn.
    mutable int arrowPaints = 0;
};

} // namespace

// The tests type into the box with key events and compare two things that may differ during an
// edit: the text shown and the number read from it. Outside the limits the text stays as typed
// while value() gives the nearest limit; finishing the edit brings the two together. The arrow
// tests look at what the style was told to paint.
class IntSpinBoxTest : public QObject {
    Q_OBJECT

private:
    // A box as the window makes them: 0 to 99999999, holding 1000.
    static void makeBox(IntSpinBox& box, int minimum = 0, int value = 1000) {
        // The range comes first, because setValue() limits the number to the range in force.
        box.setRange(minimum, 99999999);
        box.setValue(value);
    }
    // The text of the inner line edit, unfinished typing included, where value() gives the number
    // read.
    static QString shown(const IntSpinBox& box) { return box.findChild<QLineEdit*>()->text(); }
    static void typeOver(IntSpinBox& box, const QString& text) {
        // With the old text selected, the first key typed replaces all of it.
        box.selectAll();
        QTest::keyClicks(&box, text);
    }

private slots:
    void parsesWholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<qlonglong>("number");
        // Numbers too long for 64 bits are still numbers: they stop at this limit, so the box can
        // bring them down to its own.
        constexpr qlonglong kMax = std::numeric_limits<qlonglong>::max();
        QTest::newRow("digits") << "360" << true << 360LL;
        QTest::newRow("leading zeros") << "007" << true << 7LL;
        QTest::newRow("plus") << "+42" << true << 42LL;
        QTest::newRow("minus") << "-5" << true << -5LL;
        QTest::newRow("minus zero") << "-0" << true << 0LL;
        QTest::newRow("beyond 64 bits") << "123456789012345678901234" << true << kMax;
        // Stops at -kMax, the mirror of the positive limit, and not at the lowest qlonglong, which
        // is one less.
        QTest::newRow("beyond 64 bits, negative") << "-123456789012345678901234" << true << -kMax;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("lone minus") << "-" << false << 0LL;
        QTest::newRow("lone plus") << "+" << false << 0LL;
        QTest::newRow("two signs") << "--1" << false << 0LL;
        QTest::newRow("sign inside") << "1-2" << false << 0LL;
        QTest::newRow("space") << " 1" << false << 0LL;
        // U+0661 is a digit to Unicode and to QChar::isDigit(), so this row pins the parser to 0
        // to 9.
        QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false << 0LL;
    }
    void parsesWholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(qlonglong, number);
        const auto parsed = ui::parseWholeNumber(text);
        QCOMPARE(parsed.has_value(), isNumber);
        // The 0 in the rows that are no numbers only fills the column and is not compared.
        if (isNumber) {
            QCOMPARE(*parsed, number);
        }
    }

    // Typing 500 under a maximum of 360 leaves 500 on the screen, as the user may still be editing
    // it, while value() already gives 360.
    void typingAboveTheMaximumReadsAsTheMaximum() {
        IntSpinBox box;
        makeBox(box);
        box.setMaximum(360);
        typeOver(box, QStringLiteral("500"));
        QCOMPARE(shown(box), QStringLiteral("500"));
        QCOMPARE(box.value(), 360);
    }

    // The minus sign can be typed even where the minimum is 0; the number is then read as that
    // minimum.
    void typingBelowTheMinimumReadsAsTheMinimum() {
        IntSpinBox box;
        makeBox(box, 0, 100);
        typeOver(box, QStringLiteral("-5"));
        QCOMPARE(shown(box), QStringLiteral("-5"));
        QCOMPARE(box.value(), 0);
    }

    void readsTheTextWhileItIsTyped() {
        IntSpinBox box;
        // A negative minimum is needed here: with 0, both -7 and -73 would read as 0.
        makeBox(box, -99999999, 100);
        typeOver(box, QStringLiteral("-"));
        QCOMPARE(box.value(), 100); // a lone sign is no number yet
        QTest::keyClicks(&box, QStringLiteral("7"));
        QCOMPARE(box.value(), -7);
        QTest::keyClicks(&box, QStringLiteral("3"));
        QCOMPARE(box.value(), -73);
    }

    void backspacingAwayEveryDigitKeepsTheLastNumber() {
        IntSpinBox box;
        makeBox(box);
        // Puts the cursor after the last digit, so that each Backspace shortens the number from
        // the right.
        QTest::keyClick(&box, Qt::Key_End);
        // The last two entries are both 1: the fourth Backspace empties the text, and the box
        // keeps the last number it could read.
        const int expected[] = {100, 10, 1, 1};
        const char* const texts[] = {"100", "10", "1", ""};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(&box, Qt::Key_Backspace);
            QCOMPARE(shown(box), QLatin1String(texts[i]));
            QCOMPARE(box.value(), expected[i]);
        }
    }

    void acceptsOnlyDigitsAndSigns() {
        IntSpinBox box;
        makeBox(box);
        // Each key is taken or dropped by itself. The letters, the point, the space and the comma
        // vanish, and the digits on either side of them close up.
        typeOver(box, QStringLiteral("1a2.3 4,5e+"));
        QCOMPARE(shown(box), QStringLiteral("12345+"));
        QCOMPARE(box.value(), 12345); // "12345+" is no number: the last number stands
        typeOver(box, QStringLiteral("+42"));
        QCOMPARE(box.value(), 42);
    }

    // Twenty nines do not fit in 64 bits either, so the number is cut twice: to the largest
    // qlonglong by the parser, then to the box's maximum.
    void aNumberBeyondEveryIntegerReadsAsTheMaximum() {
        IntSpinBox box;
        makeBox(box);
        typeOver(box, QStringLiteral("99999999999999999999"));
        QCOMPARE(box.value(), 99999999);
    }

    void loweringTheMaximumBelowTheValuePullsItDown() {
        IntSpinBox box;
        makeBox(box);
        box.setMaximum(360);
        QCOMPARE(box.value(), 360);
        QCOMPARE(shown(box), QStringLiteral("360"));
        // Raising the limit again does not bring back the 1000 that was cut to 360.
        box.setMaximum(99999999);
        QCOMPARE(box.maximum(), 99999999);
        QCOMPARE(box.value(), 360);
        QCOMPARE(shown(box), QStringLiteral("360"));
    }

    void loweringTheMaximumAboveTheValueLeavesIt() {
        IntSpinBox box;
        makeBox(box, 0, 200);
        box.setMaximum(360);
        QCOMPARE(box.value(), 200);
        QCOMPARE(shown(box), QStringLiteral("200"));
    }

    void loweringTheMaximumReadsTheTypedNumber() {
        IntSpinBox box;
        makeBox(box);
        typeOver(box, QStringLiteral("500"));
        // The unfinished 500 is above the new limit, so the box takes 180 and, unlike during
        // typing, rewrites the text as well.
        box.setMaximum(180);
        QCOMPARE(shown(box), QStringLiteral("180"));
        box.setMaximum(360);
        typeOver(box, QStringLiteral("")); // empty: the last number the box held
        QCOMPARE(box.value(), 180);
    }

    void settingTheSameMaximumChangesNothing() {
        IntSpinBox box;
        makeBox(box);
        box.setMaximum(360);
        typeOver(box, QStringLiteral("500"));
        // A repeated limit must leave the text alone, or it would overwrite what the user is still
        // typing. A changed limit does rewrite a number that is too high, as in the tests above.
        box.setMaximum(360);
        QCOMPARE(shown(box), QStringLiteral("500"));
        QCOMPARE(box.value(), 360);
    }

    void finishingTheEditShowsTheNumberRead() {
        IntSpinBox box;
        makeBox(box);
        box.setMaximum(360);
        typeOver(box, QStringLiteral("500"));
        // Return ends the edit, and the text becomes the number that value() already gave.
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(shown(box), QStringLiteral("360"));
        typeOver(box, QStringLiteral(""));
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(shown(box), QStringLiteral("360"));
    }

    void leavingTheBoxShowsTheNumberRead() {
        QWidget window;
        // Both widgets are children of the window and are deleted with it.
        auto* box = new IntSpinBox(&window);
        auto* next = new QLineEdit(&window);
        // Moved down so that the two boxes do not lie on top of each other.
        next->move(0, 40);
        makeBox(*box);
        box->setMaximum(360);
        window.show();
        // Focus moves between widgets only in an active window, and the Tab below relies on that.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        typeOver(*box, QStringLiteral("500"));
        QCOMPARE(shown(*box), QStringLiteral("500"));
        // Tab follows the order in which the widgets were made, so the focus goes from box to
        // next.
        QTest::keyClick(box, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
        QCOMPARE(shown(*box), QStringLiteral("360"));
    }

    // From 359 the first Up reaches 360 and the second changes nothing; from 1, two Downs stop at
    // 0 in the same way.
    void arrowsStepByOneWithinTheLimits() {
        IntSpinBox box;
        makeBox(box, 0, 359);
        box.setMaximum(360);
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), 360);
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), 360);
        QCOMPARE(shown(box), QStringLiteral("360"));
        box.setValue(1);
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.value(), 0);
        QCOMPARE(shown(box), QStringLiteral("0"));
    }

    void raisingTheMaximumRedrawsTheUpArrowEnabled_data() {
        QTest::addColumn<int>("lowered");
        // Each row gives the maximum that is set first and later raised again to 99999999.
        QTest::newRow("U: cylinder, then plane") << 360;
        QTest::newRow("V: sphere, then plane") << 180;
    }
    void raisingTheMaximumRedrawsTheUpArrowEnabled() {
        QFETCH(int, lowered);
        // Declared before the box so that it outlives it: setStyle() does not take ownership of
        // the style.
        ArrowRecordingStyle style;
        IntSpinBox box;
        box.setStyle(&style);
        makeBox(box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setMaximum(lowered); // pulls 1000 down to the new maximum: the up arrow greys
        // Painting happens in the event loop, so the check is repeated until it holds. The count
        // keeps it from passing before the first paint, when no arrow is marked as enabled.
        QTRY_VERIFY(style.arrowPaints > 0 && !(style.drawn & QAbstractSpinBox::StepUpEnabled));
        QVERIFY(style.drawn & QAbstractSpinBox::StepDownEnabled);
        box.setMaximum(99999999); // the value stays, the up arrow steps again
        QCOMPARE(box.value(), lowered);
        QTRY_VERIFY(style.drawn & QAbstractSpinBox::StepUpEnabled);
        QVERIFY(style.drawn & QAbstractSpinBox::StepDownEnabled);
        // Shows that the arrow is not merely drawn as enabled: the box does step past the old
        // limit.
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), lowered + 1);
    }

    void typingRedrawsTheArrowsForTheNumberTyped() {
        ArrowRecordingStyle style;
        IntSpinBox box;
        box.setStyle(&style);
        // The value starts on the maximum, so the first paint must show the up arrow grey.
        makeBox(box, 0, 360);
        box.setMaximum(360);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(style.arrowPaints > 0 && !(style.drawn & QAbstractSpinBox::StepUpEnabled));
        // 35 is below 360, so the up arrow must come back while the text is still being edited,
        // with no Return pressed.
        typeOver(box, QStringLiteral("35"));
        QTRY_VERIFY(style.drawn & QAbstractSpinBox::StepUpEnabled);
        typeOver(box, QStringLiteral("500")); // reads as the maximum
        QTRY_VERIFY(!(style.drawn & QAbstractSpinBox::StepUpEnabled));
        // 0 is the minimum, so now the down arrow greys.
        typeOver(box, QStringLiteral("0"));
        QTRY_VERIFY(!(style.drawn & QAbstractSpinBox::StepDownEnabled));
    }

    void setValueIsLimitedAndShownWithoutSeparators() {
        IntSpinBox box;
        makeBox(box, -99999999);
        box.setValue(-123456789);
        QCOMPARE(box.value(), -99999999);
        QCOMPARE(shown(box), QStringLiteral("-99999999"));
        // Seven digits would show a thousands separator if the box used one.
        box.setValue(1234567);
        QCOMPARE(shown(box), QStringLiteral("1234567"));
    }
};

QTEST_MAIN(IntSpinBoxTest)
#include "int_spin_box_test.moc"
