// Tfrm_Main with real runs: a click to a finished file, the bar per hand-off, overlapping and failing runs.
#include "ui/frm_main.h"

#include "core/bitmap_proc.h"
#include "tests/ui/ui_test_support.h"
#include "ui/qt_hand_off.h"
#include "ui/widgets/int_spin_box.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

using ui::Tfrm_Main;

namespace {

constexpr int kRunTimeout = 30000;

// Serves hand-offs exactly as the window does, then notes what the display shows after each.
class RecordingHandOff : public core::ProgressHandOff {
public:
    struct Shown {
        int bar;
        QString caption;
    };

    explicit RecordingHandOff(Tfrm_Main& form) : m_form(form), m_window(&form) {}

    void handOff(const core::TBitmapProc& worker) override {
        m_window.handOff(worker);
        record();
    }
    void handOffRows(const core::TBitmapProc& worker, const core::RowBatch& rows) override {
        // One row at a time, so that what the window shows after each row can be noted.
        for (std::int32_t i = 0; i < rows.count; ++i) {
            m_window.handOffRows(worker, {rows.first + i, 1, rows.height});
            record();
        }
    }
    void runFailed(const core::TBitmapProc& worker, const core::Error& failure) noexcept override {
        m_window.runFailed(worker, failure);
        record();
    }
    void workerEnded() noexcept override { m_window.workerEnded(); }

    std::vector<Shown> shown; // touched only on the window thread

private:
    void note() { shown.push_back({m_form.prgbr_Progress->value(), m_form.lbl_Progress->text()}); }
    void record() noexcept {
        QMetaObject::invokeMethod(
            &m_form, [this] { note(); }, Qt::BlockingQueuedConnection);
    }

    Tfrm_Main& m_form;
    ui::QtHandOff m_window;
};

// The window's own hand-off whose display fails at its failAt-th row; counts what it showed.
class FailingDisplay : public ui::QtHandOff {
public:
    FailingDisplay(Tfrm_Main& form, int failAt) : QtHandOff(&form), m_failAt(failAt) {}
    int shown = 0; // touched only on the window thread

protected:
    void display(std::int32_t stage, float progress) override {
        if (++shown == m_failAt) {
            throw std::runtime_error("display lost");
        }
        QtHandOff::display(stage, progress);
    }

private:
    int m_failAt;
};

// The bar positions of a complete run on an image 8 rows high: passes 1 and 2 by row, pass 3 by
// pair of rows.
const QList<int> kEightRowBars = {12, 25, 38, 50,  62, 75, 88, 100, 12, 25, 38, 50,
                                  62, 75, 88, 100, 25, 38, 50, 62,  75, 88, 100};

core::GenerationParams paramsFor(const QString& image, std::int32_t U = 1000, std::int32_t V = 1000,
                                 std::int32_t Hmin = -10, std::int32_t Hmax = 100, std::int32_t R = 100,
                                 std::int32_t SurfType = core::Plane) {
    core::GenerationParams params;
    params.FileName = QFile::encodeName(image).toStdString();
    params.U = U;
    params.V = V;
    params.Hmin = Hmin;
    params.Hmax = Hmax;
    params.R = R;
    params.SurfType = SurfType;
    return params;
}

// The whole number nearest to x, halves to the even one, worked out by hand.
int nearestHalfToEven(double x) {
    const double below = std::floor(x);
    const double rest = x - below;
    const int n = static_cast<int>(below);
    return rest > 0.5 || (rest == 0.5 && n % 2 != 0) ? n + 1 : n;
}

QString objFor(const QString& image) {
    return image.left(image.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".obj");
}

// Where a run writes the mesh of path until it is complete.
QString partialOf(const QString& path) {
    const QFileInfo file(path);
    return file.dir().filePath(QStringLiteral(".") + file.fileName() + QStringLiteral(".partial"));
}

} // namespace

class FrmMainRunTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString image(const QString& name, int width, int height, std::uint32_t seed = 1) {
        const QString path = m_dir.filePath(name);
        uitest::writeBmp(path, width, height, seed);
        return path;
    }
    // Chooses path in the (replaced) dialog without serving any event.
    static void choose(Tfrm_Main& form, const QString& path) {
        form.chooseFile = [path] { return std::optional<QString>(path); };
        form.btn_OpenFileClick();
    }
    static void typeOver(ui::IntSpinBox* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

private slots:
    void cleanup() {
        // A failed check must not leave workers behind for the next test.
        ui::serveEventsWhileWorkersRun();
    }

    void aClickRunsToAFinishedFile() {
        const QString path = image(QStringLiteral("hill.bmp"), 5, 4);
        Tfrm_Main form;
        form.show();
        form.chooseFile = [path] { return std::optional<QString>(path); };
        QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
        form.cmbmx_SurfType->setCurrentIndex(1);
        emit form.cmbmx_SurfType->activated(1);
        typeOver(form.spedt_U, QStringLiteral("500")); // passes 360, the cylinder's maximum
        typeOver(form.spedt_V, QStringLiteral("77"));
        typeOver(form.spedt_Hmin, QStringLiteral("-7"));
        typeOver(form.spedt_Hmax, QStringLiteral("33"));
        typeOver(form.spedt_R, QStringLiteral("-5")); // passes 0, the minimum
        QTest::mouseClick(form.btn_Process, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.lbl_Progress->text(), QStringLiteral("Finished!"), kRunTimeout);
        QCOMPARE(form.prgbr_Progress->value(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        const QByteArray expected =
            uitest::directRun(paramsFor(path, 360, 77, -7, 33, 0, core::Cylinder), m_dir.filePath("direct.obj"));
        QCOMPARE(uitest::readFile(objFor(path)), expected);
    }

    void eachHandOffOfEightRowsMovesTheBar() {
        const QString path = image(QStringLiteral("eight.bmp"), 3, 8);
        Tfrm_Main form;
        auto recorder = std::make_shared<RecordingHandOff>(form);
        form.BitmapProc = core::TBitmapProc::Create(QFile::encodeName(path).toStdString(), 1000, 1000, -10, 100, 100,
                                                    core::Plane, recorder);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(recorder->shown.size(), 24u); // 3 x H
        for (std::size_t i = 0; i < 24; ++i) {
            const int bar = i < 23 ? kEightRowBars[qsizetype(i)] : 100;
            const char* caption = i < 8    ? "Searching for height extrema..."
                                  : i < 16 ? "Generating vertices..."
                                  : i < 23 ? "Generating faces..."
                                           : "Finished!";
            QCOMPARE(recorder->shown[i].bar, bar);
            QCOMPARE(recorder->shown[i].caption, QLatin1String(caption));
        }
    }

    void tallImagesShowEveryRowOfEveryPass() {
        // Rows reach the window in batches (pass 1 all at once, in calls of at most 256 rows);
        // each row is still shown by itself, in order.
        constexpr int kHeight = 600;
        const QString path = image(QStringLiteral("tall.bmp"), 2, kHeight);
        Tfrm_Main form;
        auto recorder = std::make_shared<RecordingHandOff>(form);
        form.BitmapProc = core::TBitmapProc::Create(QFile::encodeName(path).toStdString(), 1000, 1000, -10, 100, 100,
                                                    core::Plane, recorder);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        std::vector<RecordingHandOff::Shown> expected;
        const auto pass = [&](int firstRow, const char* caption) {
            for (int k = firstRow; k <= kHeight; ++k) {
                // A float division is the quotient rounded once, as the progress is; its hundredfold
                // is exact in double precision.
                const float progress = static_cast<float>(k) / static_cast<float>(kHeight);
                expected.push_back({nearestHalfToEven(100.0 * static_cast<double>(progress)), QLatin1String(caption)});
            }
        };
        pass(1, "Searching for height extrema...");
        pass(1, "Generating vertices...");
        pass(2, "Generating faces...");
        expected.push_back({100, QStringLiteral("Finished!")});
        QCOMPARE(recorder->shown.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (recorder->shown[i].bar != expected[i].bar || recorder->shown[i].caption != expected[i].caption) {
                QFAIL(qPrintable(QStringLiteral("hand-off %1 showed %2 %3, expected %4 %5")
                                     .arg(i)
                                     .arg(recorder->shown[i].bar)
                                     .arg(recorder->shown[i].caption)
                                     .arg(expected[i].bar)
                                     .arg(expected[i].caption)));
            }
        }
    }

    void overlappingRunsShowTheNewest() {
        // The older run is taller: had its hand-offs reached the bar, 2, 3, 5, ... would show.
        const QString older = image(QStringLiteral("older.bmp"), 3, 64, 7);
        const QString newer = image(QStringLiteral("newer.bmp"), 3, 8, 9);
        Tfrm_Main form;
        QList<int> bars;
        connect(form.prgbr_Progress, &QProgressBar::valueChanged, this, [&bars](int value) { bars.append(value); });
        choose(form, older);
        form.btn_ProcessClick();
        choose(form, newer);
        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(bars, kEightRowBars);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Finished!"));
        QCOMPARE(uitest::readFile(objFor(older)), uitest::directRun(paramsFor(older), m_dir.filePath("o.obj")));
        QCOMPARE(uitest::readFile(objFor(newer)), uitest::directRun(paramsFor(newer), m_dir.filePath("n.obj")));
    }

    void aSecondPressWhileTheFileIsWrittenLeavesTheDisplayToTheWritingRun() {
        const QString path = image(QStringLiteral("twice.bmp"), 4, 16);
        const QString obj = objFor(path);
        Tfrm_Main form;
        choose(form, path);
        form.btn_ProcessClick();
        // The first run waits in its first hand-off once it holds its file; no event is served here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!uitest::lockedByARun(partialOf(obj)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QVERIFY(uitest::lockedByARun(partialOf(obj)));
        // The second run is refused at its file; the display goes on with the first to its end.
        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Finished!"));
        QCOMPARE(form.lbl_Progress->toolTip(), QString());
        QCOMPARE(form.prgbr_Progress->value(), 100);
        QCOMPARE(uitest::readFile(obj), uitest::directRun(paramsFor(path), m_dir.filePath("whole.obj")));
    }

    void aFailedRunSaysWhyAndKeepsTheBar_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("why"); // the tooltip, %1 for the file's path
        QTest::addColumn<int>("boxes");   // shown when the preview fails too
        QTest::newRow("a BMP that is not one") << "fake.bmp"
                                               << "Failed: not a BMP file"
                                               << "%1: not a BMP file (Wrong image format)" << 1;
        // Qt shows an icon; no raster reader knows the format.
        QTest::newRow("a picture only Qt reads") << "preview-only.ico"
                                                 << "Failed: not a readable raster"
                                                 << "%1" << 0;
    }
    void aFailedRunSaysWhyAndKeepsTheBar() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, why);
        QFETCH(int, boxes);
        const QString good = image(QStringLiteral("fine.bmp"), 4, 3);
        const QString failing = m_dir.filePath(name);
        if (name.endsWith(QLatin1String(".bmp"))) {
            uitest::writeFile(failing, "MB0123456789012345678901234567890123456789012345678901");
        } else {
            QImage picture(4, 3, QImage::Format_RGB32);
            picture.fill(qRgb(1, 2, 3));
            QVERIFY(picture.save(failing));
        }
        Tfrm_Main form;
        choose(form, good);
        QTest::mouseClick(form.btn_Process, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.lbl_Progress->text(), QStringLiteral("Finished!"), kRunTimeout);
        {
            uitest::BoxCloser closer;
            uitest::openAndWait(form, failing);
            QCOMPARE(closer.boxes, boxes);
        }
        // The window names the image "Generate" uses when it cannot show it.
        QCOMPARE(form.lbl_Info->text(), boxes > 0 ? name + QStringLiteral(" (no preview)") : QStringLiteral("4x3"));
        QTest::mouseClick(form.btn_Process, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.lbl_Progress->text(), caption, kRunTimeout);
        const QString tooltip = form.lbl_Progress->toolTip();
        QVERIFY2(why == QLatin1String("%1") ? tooltip.contains(failing) : tooltip == why.arg(failing),
                 qPrintable(tooltip));
        QCOMPARE(form.prgbr_Progress->value(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(uitest::readFile(objFor(failing)), QByteArray());
    }

    void aFailedRunsTooltipNamesItsFileOnce_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip"); // %1 the image, %2 its mesh
        QTest::newRow("not a BMP") << "not a BMP"
                                   << "Failed: not a BMP file"
                                   << "%1: not a BMP file (Wrong image format)";
        QTest::newRow("damaged image") << "truncated"
                                       << "Failed: damaged image"
                                       << "%1: damaged image (Bitmap data is truncated)";
        QTest::newRow("flat image")
            << "flat"
            << "Failed: flat image"
            << "%1: every pixel has the same value, so heights cannot be scaled (Division by zero)";
        QTest::newRow("mesh held by another program")
            << "held"
            << "Failed: held by another program"
            << "Unable to create file \"%2\": the file is in use by another program, which holds it locked; try again "
               "once that program has let it go";
        QTest::newRow("mesh a folder") << "folder"
                                       << "Failed: output not a file"
                                       << "Unable to create file \"%2\": Is a directory";
    }
    void aFailedRunsTooltipNamesItsFileOnce() {
        QFETCH(QString, scene);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        const QString path = image(QStringLiteral("failing.bmp"), 5, 4);
        const QString obj = objFor(path);
        QFile::remove(obj);
        int held = -1;
        if (scene == QLatin1String("not a BMP")) {
            uitest::writeFile(path, "GIF89a, not a bitmap");
        } else if (scene == QLatin1String("truncated")) {
            uitest::writeFile(path, uitest::readFile(path).chopped(7));
        } else if (scene == QLatin1String("flat")) {
            uitest::writeUniformBmp(path, 4, 4);
        } else if (scene == QLatin1String("held")) {
            uitest::writeFile(obj, "another program's mesh");
            held = ::open(QFile::encodeName(obj).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        } else {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("failing.obj")));
        }
        Tfrm_Main form;
        {
            uitest::BoxCloser closer; // the preview of a broken picture fails
            uitest::openAndWait(form, path);
        }
        form.btn_ProcessClick();
        QTRY_COMPARE_WITH_TIMEOUT(form.lbl_Progress->text(), label, kRunTimeout);
        QCOMPARE(form.lbl_Progress->toolTip(),
                 QString(toolTip).replace(QLatin1String("%1"), path).replace(QLatin1String("%2"), obj));
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        if (held >= 0) {
            QCOMPARE(uitest::readFile(obj), QByteArray("another program's mesh"));
            ::close(held);
        } else {
            QDir(obj).removeRecursively();
        }
    }

    void aRunAfterAFailureInPassOneShowsItsFirstStage() {
        const QString flat = m_dir.filePath(QStringLiteral("flat.bmp"));
        uitest::writeUniformBmp(flat, 4, 4);
        const QString good = image(QStringLiteral("after.bmp"), 3, 8);
        Tfrm_Main form;
        auto recorder = std::make_shared<RecordingHandOff>(form);
        form.BitmapProc = core::TBitmapProc::Create(QFile::encodeName(flat).toStdString(), 1000, 1000, -10, 100, 100,
                                                    core::Plane, recorder);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        // Pass 1 runs to its end; the zero divisor then ends the run.
        QCOMPARE(recorder->shown.size(), 5u);
        QCOMPARE(recorder->shown.back().caption, QStringLiteral("Failed: flat image"));
        QCOMPARE(
            form.lbl_Progress->toolTip(),
            flat + QStringLiteral(": every pixel has the same value, so heights cannot be scaled (Division by zero)"));
        QCOMPARE(recorder->shown.back().bar, 100);
        form.BitmapProc = core::TBitmapProc::Create(QFile::encodeName(good).toStdString(), 1000, 1000, -10, 100, 100,
                                                    core::Plane, recorder);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(recorder->shown.size(), 5u + 24u);
        QCOMPARE(recorder->shown[5].bar, 12);
        QCOMPARE(recorder->shown[5].caption, QStringLiteral("Searching for height extrema..."));
    }

    void aDisplayThatThrowsEndsThatRun_data() {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QString>("file");
        // Rows 1 to 8 are pass 1, 9 to 16 pass 2, 17 to 23 pass 3, 24 the end. A run that fails is
        // not put in place, however far its mesh got: with an older mesh there, that stays; where
        // there was none, an empty file is left.
        QTest::newRow("pass 1, row 3") << 3 << "none";
        QTest::newRow("pass 2, row 4") << 12 << "none";
        QTest::newRow("the finished run") << 24 << "none";
        QTest::newRow("the finished run, an older mesh") << 24 << "older";
    }
    void aDisplayThatThrowsEndsThatRun() {
        QFETCH(int, failAt);
        QFETCH(QString, file);
        const QString path = image(QStringLiteral("lost.bmp"), 3, 8);
        const QString obj = objFor(path);
        const QByteArray older("an older mesh");
        QFile::remove(obj);
        if (file == QLatin1String("older")) {
            uitest::writeFile(obj, older);
        }
        Tfrm_Main form;
        auto display = std::make_shared<FailingDisplay>(form, failAt);
        form.BitmapProc = core::TBitmapProc::Create(QFile::encodeName(path).toStdString(), 1000, 1000, -10, 100, 100,
                                                    core::Plane, display);
        QTRY_COMPARE_WITH_TIMEOUT(core::TBitmapProc::runningWorkers(), 0, kRunTimeout);
        QCOMPARE(display->shown, failAt); // nothing shown after the display failed
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Failed: unexpected error"));
        QCOMPARE(form.lbl_Progress->toolTip(), path + QStringLiteral(": display lost"));
        QVERIFY(!QFileInfo::exists(partialOf(obj))); // the run removed its file
        QCOMPARE(uitest::readFile(obj), file == QLatin1String("older") ? older : QByteArray());
    }

    void closingWhileARunGoesOnLetsItFinishItsFile() {
        const QString path = image(QStringLiteral("closing.bmp"), 64, 256);
        auto form = std::make_unique<Tfrm_Main>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        choose(*form, path);
        form->btn_ProcessClick();
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(core::TBitmapProc::runningWorkers() > 0); // no event served yet: the run is still going
        form.reset();                                     // serves the run's hand-offs until it has ended
        QCOMPARE(core::TBitmapProc::runningWorkers(), 0);
        QCOMPARE(uitest::readFile(objFor(path)), uitest::directRun(paramsFor(path), m_dir.filePath("c.obj")));
    }

    void twentyQuickPressesThenClosingLeaveEveryCompletedFileWhole() {
        // Twenty presses on two images while hand-offs are served in between, then the window is
        // closed with runs still going: no crash, no hang, and every file a run completed is
        // whole. Runs that found their file in use fail quietly and touch nothing.
        const QString first = image(QStringLiteral("first.bmp"), 120, 300, 3);
        const QString second = image(QStringLiteral("second.bmp"), 90, 200, 4);
        auto form = std::make_unique<Tfrm_Main>();
        form->show();
        for (int press = 0; press < 20; ++press) {
            choose(*form, press % 2 == 0 ? first : second);
            QTest::mouseClick(form->btn_Process, Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        QVERIFY(core::TBitmapProc::runningWorkers() > 0);
        QVERIFY(form->close());
        form.reset(); // serves hand-offs until every run has ended
        QCOMPARE(core::TBitmapProc::runningWorkers(), 0);
        QCOMPARE(uitest::readFile(objFor(first)), uitest::directRun(paramsFor(first), m_dir.filePath("f.obj")));
        QCOMPARE(uitest::readFile(objFor(second)), uitest::directRun(paramsFor(second), m_dir.filePath("s.obj")));
    }
};

QTEST_MAIN(FrmMainRunTest)
#include "frm_main_run_test.moc"
