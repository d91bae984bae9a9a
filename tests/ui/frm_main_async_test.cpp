// Tfrm_Main's preview is read off the window thread: the window serves events meanwhile, and the
// newest choice's preview is the one shown, whatever order the loads end in.
#include "tests/ui/ui_test_support.h"
#include "ui/frm_main.h"
#include "ui/widgets/image_view.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

using ui::Tfrm_Main;

namespace {

// Holds a load until the test opens it. The wait gives up after a while only so that a load
// held on the window thread (where the test could never open it) ends the test instead of
// hanging it; gaveUp then says so.
class Gate {
public:
    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; })) {
            gaveUp = true;
        }
    }
    std::atomic<bool> gaveUp = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

class FrmMainAsyncTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString bmp(const QString& name, int width, int height) {
        const QString path = m_dir.filePath(name);
        uitest::writeBmp(path, width, height);
        return path;
    }
    static void press(Tfrm_Main& form, const QString& path) {
        form.chooseFile = [path] { return std::optional<QString>(path); };
        QTest::mouseClick(form.btn_OpenFile, Qt::LeftButton);
    }

private slots:
    void theWindowServesEventsWhileThePreviewLoads() {
        const QString before = bmp(QStringLiteral("before.bmp"), 6, 5);
        const QString path = bmp(QStringLiteral("slow.bmp"), 4, 3);
        Tfrm_Main form;
        form.show();
        uitest::openAndWait(form, before);
        Gate gate;
        std::atomic<bool> loadedOnWindowThread = true;
        std::atomic<bool> loadEnded = false;
        const ui::PreviewLoader::Load read = form.loadPreview;
        form.loadPreview = [&](const QString& file) {
            loadedOnWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            gate.pass();
            const ui::Picture picture = read(file);
            loadEnded = true;
            return picture;
        };
        QSignalSpy loaded(&form, &Tfrm_Main::previewLoaded);
        press(form, path);
        // Generate uses the choice at once; the old preview stays until the new one is read.
        QCOMPARE(form.fileName(), path);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("Loading..."));
        QCOMPARE(form.img_File->image().size(), QSize(6, 5));
        // An event posted now is served while the load waits for it: it opens the gate.
        bool served = false;
        bool servedDuringLoad = false;
        QMetaObject::invokeMethod(
            &form,
            [&] {
                served = true;
                servedDuringLoad = !loadEnded;
                gate.open();
            },
            Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QVERIFY(served);
        QVERIFY(servedDuringLoad);
        QVERIFY(!gate.gaveUp);
        QVERIFY(!loadedOnWindowThread);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("4x3"));
        QCOMPARE(form.img_File->image().size(), QSize(4, 3));
    }

    void theNewestChoiceWins_data() {
        QTest::addColumn<bool>("olderEndsFirst");
        QTest::addColumn<bool>("olderFails");
        QTest::newRow("older ends last") << false << false;
        QTest::newRow("older fails last") << false << true;
        QTest::newRow("older ends first") << true << false;
        QTest::newRow("older fails first") << true << true;
    }
    void theNewestChoiceWins() {
        QFETCH(bool, olderEndsFirst);
        QFETCH(bool, olderFails);
        const QString older = olderFails ? m_dir.filePath(QStringLiteral("vanished.bmp"))
                                         : bmp(QStringLiteral("older.bmp"), 9, 7);
        const QString newer = bmp(QStringLiteral("newer.bmp"), 4, 3);
        Tfrm_Main form;
        uitest::openAndWait(form, bmp(QStringLiteral("first.bmp"), 6, 5));
        std::map<QString, Gate> gates;
        Gate& olderGate = gates[older];
        Gate& newerGate = gates[newer];
        const ui::PreviewLoader::Load read = form.loadPreview;
        form.loadPreview = [&gates, read](const QString& file) {
            gates.at(file).pass();
            return read(file);
        };
        uitest::BoxCloser closer;
        QSignalSpy loaded(&form, &Tfrm_Main::previewLoaded);
        press(form, older);
        press(form, newer);
        QCOMPARE(form.fileName(), newer);
        Gate& firstToEnd = olderEndsFirst ? olderGate : newerGate;
        Gate& lastToEnd = olderEndsFirst ? newerGate : olderGate;
        firstToEnd.open();
        // Serve events until the first load has ended and its result has been handed over...
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() <= 1);
        QCoreApplication::processEvents();
        lastToEnd.open();
        // ... and then the second.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1); // the newest choice only
        QCOMPARE(closer.boxes, 0);
        QCOMPARE(form.lbl_Info->text(), QStringLiteral("4x3"));
        QCOMPARE(form.img_File->image().size(), QSize(4, 3));
        QCOMPARE(form.fileName(), newer);
        QVERIFY(!form.previewLoading());
        QVERIFY(!olderGate.gaveUp && !newerGate.gaveUp);
    }

    void aFailedLoadAfterAnotherLoadingChoiceShowsTheFailedChoice() {
        // A second choice while the first still loads, and it fails: no picture, the failed file named,
        // and the first choice's picture never arrives.
        const QString slow = bmp(QStringLiteral("slow.bmp"), 9, 7);
        const QString missing = m_dir.filePath(QStringLiteral("missing.bmp"));
        Tfrm_Main form;
        uitest::openAndWait(form, bmp(QStringLiteral("shown.bmp"), 6, 5));
        Gate gate;
        const ui::PreviewLoader::Load read = form.loadPreview;
        form.loadPreview = [&, read](const QString& file) {
            if (file == slow) {
                gate.pass();
            }
            return read(file);
        };
        press(form, slow);
        uitest::BoxCloser closer;
        QSignalSpy loaded(&form, &Tfrm_Main::previewLoaded);
        press(form, missing);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(closer.boxes, 1);
        const QString named = QStringLiteral("missing.bmp (no preview)");
        QCOMPARE(form.lbl_Info->text(), named);
        QVERIFY(form.img_File->image().isNull());
        gate.open();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(form.lbl_Info->text(), named);
        QVERIFY(form.img_File->image().isNull());
        QCOMPARE(loaded.count(), 1);
    }
};

QTEST_MAIN(FrmMainAsyncTest)
#include "frm_main_async_test.moc"
