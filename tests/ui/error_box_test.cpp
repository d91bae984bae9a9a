// The default error box: its caption, its text, and the guard that shows it for a handler.
#include "ui/error_box.h"

#include "core/error.h"
#include "tests/ui/ui_test_support.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// Checks the caption and text functions on their own, then sends throwing and returning handlers
// through ui::guarded and looks at the box that results. The guard tests set up a
// uitest::BoxCloser before the guarded call and read what it recorded afterwards. Text checks in
// both groups append these fixed lines to the expected first line, so a change of the button
// wording is followed here once.
const QString kButtonLines =
    QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

} // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT

private slots:
    void captionIsTheProgramNameWithoutFolderAndExtension() {
        QCOMPARE(ui::errorBoxCaption(), QStringLiteral("ui_error_box_test"));
    }

    void textEndsTheMessageWithAFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("without stop") << "Wrong image format"
                                      << "Wrong image format.";
        QTest::newRow("with stop") << "Unknown picture format."
                                   << "Unknown picture format.";
        // Only the very last character counts: the stop inside "a.bmp" does not, so one is added
        // after the closing quote.
        QTest::newRow("ending in a quote") << "Unable to open file \"a.bmp\""
                                           << "Unable to open file \"a.bmp\".";
        QTest::newRow("empty") << ""
                               << ".";
    }
    void textEndsTheMessageWithAFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, firstLine);
        QCOMPARE(ui::errorBoxText(message), firstLine + kButtonLines);
    }

    void guardShowsTheBoxForAnEscapingError() {
        uitest::BoxCloser closer;
        // The count is read straight after this call with no events served in between, so the box
        // has to be shown and closed before guarded returns.
        ui::guarded(nullptr, [] { throw core::ImageError("Wrong image format", core::Cause::NotBmp); });
        QCOMPARE(closer.boxes, 1);
        QCOMPARE(closer.shown.caption, QStringLiteral("ui_error_box_test"));
        QCOMPARE(closer.shown.text, QStringLiteral("Wrong image format.") + kButtonLines);
        QVERIFY(closer.shown.hasOk);
        QVERIFY(closer.shown.hasAbort);
        QVERIFY(closer.shown.okIsDefault);
    }

    void guardShowsAnErrorOfNoKnownType() {
        uitest::BoxCloser closer;
        // An int has no message to take, so the guard must catch more than exception classes and
        // use a fixed text.
        ui::guarded(nullptr, [] { throw 42; });
        QCOMPARE(closer.boxes, 1);
        QCOMPARE(closer.shown.text, QStringLiteral("Unknown error.") + kButtonLines);
    }

    void guardShowsNothingWhenTheHandlerSucceeds() {
        uitest::BoxCloser closer;
        int calls = 0;
        ui::guarded(nullptr, [&] { ++calls; });
        // A box posted by the guard would be shown, and closed, before this later event is served.
        bool served = false;
        QMetaObject::invokeMethod(
            qApp, [&served] { served = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(served);
        QCOMPARE(calls, 1);
        QCOMPARE(closer.boxes, 0);
    }
};

QTEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"
