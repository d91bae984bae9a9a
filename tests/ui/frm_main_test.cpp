// Tfrm_Main without runs: the layout, the surface-type rows and the progress display rules.
#include "ui/frm_main.h"

#include "cli/cli_options.h"
#include "core/error.h"
#include "core/generation.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using ui::IntSpinBox;
using ui::Tfrm_Main;

// Builds a fresh window for each case and drives it through its public controls and methods, so
// nothing carries over from one test to the next. Layout tests read properties of an untouched
// window, while the surface tests go through pick() and typeOver(), which stand in for the user.
// Progress and failure tests call UpdateProgress() and showRunFailure() directly; these share
// LastStage and the caption, so the order of calls within a test matters. A slot ending in _data
// fills a table, and Qt Test runs the slot of the same name once per row. The surface table is
// also checked against the command line parser, so both front ends are held to one set of limits.
class FrmMainTest : public QObject {
    Q_OBJECT

private:
    // The user picks item index in the drop-down list.
    static void pick(Tfrm_Main& form, int index) {
        // QComboBox emits activated only for user interaction, so setCurrentIndex alone would not
        // count as a pick. The index is set first so that a handler reading the list already finds
        // the new item. Because the signal is emitted by hand, picking the item that is already
        // selected also reaches the handler.
        form.cmbmx_SurfType->setCurrentIndex(index);
        emit form.cmbmx_SurfType->activated(index);
    }
    // Selecting everything first makes the first key replace the old number instead of adding to
    // it. Keys pass through the box's own input checks, which a call to setValue would bypass.
    static void typeOver(IntSpinBox* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

private slots:
    void startsAsTheLayoutSays() {
        Tfrm_Main form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Terrafold by Vemlok"));
        QCOMPARE(form.size(), QSize(488, 295));
        // A minimum and a maximum both equal to the size are what keep the window from being
        // resized; checking the size alone would not show this.
        QCOMPARE(form.minimumSize(), QSize(488, 295));
        QCOMPARE(form.maximumSize(), QSize(488, 295));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(form.palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        // pixelSize() is -1 for a font set in points, so this also proves that the size was given
        // in pixels and does not follow the screen's dpi.
        QCOMPARE(form.font().pixelSize(), 13);
        QCOMPARE(form.lbl_Progress->font().pixelSize(), 13);
        QCOMPARE(form.lbl_Progress->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // alignment() holds horizontal and vertical flags together; the mask drops the vertical
        // part, which placesEveryControl checks for the labels.
        QCOMPARE(form.lbl_Progress->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(form.lbl_Info->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(form.lbl_U->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

        QCOMPARE(form.cmbmx_SurfType->currentIndex(), 0);
        QCOMPARE(form.cmbmx_SurfType->count(), 3);
        QCOMPARE(form.cmbmx_SurfType->itemText(0), QStringLiteral("Plane"));
        QCOMPARE(form.cmbmx_SurfType->itemText(1), QStringLiteral("Cylinder"));
        QCOMPARE(form.cmbmx_SurfType->itemText(2), QStringLiteral("Sphere"));
        QVERIFY(!form.cmbmx_SurfType->isEditable());
        QCOMPARE(form.lbl_U->text(), QStringLiteral("U value"));
        QCOMPARE(form.lbl_V->text(), QStringLiteral("V value"));
        QCOMPARE(form.btn_OpenFile->text(), QStringLiteral("Open"));
        QCOMPARE(form.btn_Process->text(), QStringLiteral("Generate"));

        // The ranges are those of Plane, the surface selected at the start. Only the two heights
        // may be negative. The radius box is listed too: it is hidden at first but already holds
        // its value and limits.
        const struct {
            IntSpinBox* box;
            int value, minimum, maximum;
        } boxes[] = {{form.spedt_U, 1000, 0, 99999999},
                     {form.spedt_V, 1000, 0, 99999999},
                     {form.spedt_Hmin, -10, -99999999, 99999999},
                     {form.spedt_Hmax, 100, -99999999, 99999999},
                     {form.spedt_R, 100, 0, 99999999}};
        for (const auto& b : boxes) {
            QCOMPARE(b.box->value(), b.value);
            QCOMPARE(b.box->minimum(), b.minimum);
            QCOMPARE(b.box->maximum(), b.maximum);
        }

        QVERIFY(form.img_File->image().isNull());
        QCOMPARE(form.lbl_Info->text(), QString());
        QCOMPARE(form.lbl_Progress->text(), QString());
        // A QProgressBar that was never given a value reports -1, so 0 here means that the form
        // sets it.
        QCOMPARE(form.prgbr_Progress->value(), 0);
        QCOMPARE(form.prgbr_Progress->minimum(), 0);
        QCOMPARE(form.prgbr_Progress->maximum(), 100);
        QVERIFY(!form.prgbr_Progress->isTextVisible());
        QCOMPARE(form.prgbr_Progress->focusPolicy(), Qt::NoFocus);
        // Stage 0 differs from the first stage of a run, 1, so the first UpdateProgress(1, ...)
        // counts as a change and sets the caption.
        QCOMPARE(form.LastStage, 0);
        QVERIFY(form.BitmapProc.expired());
        QVERIFY(form.fileName().isEmpty());
    }

    void placesEveryControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("visible");
        // The caption is compared only for labels. An empty one in the row of another control,
        // such as a button, says nothing about that control's text.
        QTest::addColumn<QString>("caption");
        QTest::newRow("img_File") << "img_File" << QRect(8, 8, 256, 256) << true << "";
        QTest::newRow("lbl_Info") << "lbl_Info" << QRect(8, 272, 256, 16) << true << "";
        QTest::newRow("lbl_Surface") << "lbl_Surface" << QRect(280, 12, 94, 16) << true << "Surface type";
        QTest::newRow("cmbmx_SurfType") << "cmbmx_SurfType" << QRect(384, 8, 94, 24) << true << "";
        // From here the rows repeat every 28 pixels: the boxes start at 40, 68, 96, 124 and 152,
        // each label one pixel lower. The right edges agree as well: 384 + 94 and 280 + 198 are
        // both 478.
        QTest::newRow("lbl_U") << "lbl_U" << QRect(280, 41, 94, 16) << true << "U value";
        QTest::newRow("spedt_U") << "spedt_U" << QRect(384, 40, 94, 24) << true << "";
        QTest::newRow("lbl_V") << "lbl_V" << QRect(280, 69, 94, 16) << true << "V value";
        QTest::newRow("spedt_V") << "spedt_V" << QRect(384, 68, 94, 24) << true << "";
        QTest::newRow("lbl_Hmin") << "lbl_Hmin" << QRect(280, 97, 94, 16) << true << "Height (min)";
        QTest::newRow("spedt_Hmin") << "spedt_Hmin" << QRect(384, 96, 94, 24) << true << "";
        QTest::newRow("lbl_Hmax") << "lbl_Hmax" << QRect(280, 125, 94, 16) << true << "Height (max)";
        QTest::newRow("spedt_Hmax") << "spedt_Hmax" << QRect(384, 124, 94, 24) << true << "";
        // The radius row has its place in the layout but starts hidden, because the form opens on
        // Plane, which shows no radius.
        QTest::newRow("lbl_R") << "lbl_R" << QRect(280, 153, 94, 16) << false << "Radius";
        QTest::newRow("spedt_R") << "spedt_R" << QRect(384, 152, 94, 24) << false << "";
        QTest::newRow("btn_OpenFile") << "btn_OpenFile" << QRect(280, 184, 94, 48) << true << "";
        QTest::newRow("btn_Process") << "btn_Process" << QRect(384, 184, 94, 48) << true << "";
        QTest::newRow("prgbr_Progress") << "prgbr_Progress" << QRect(280, 240, 198, 24) << true << "";
        QTest::newRow("lbl_Progress") << "lbl_Progress" << QRect(280, 272, 198, 16) << true << "";
    }
    void placesEveryControl() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(bool, visible);
        QFETCH(QString, caption);
        Tfrm_Main form;
        // The lookup goes by object name, so a control that loses its name fails here even if it
        // is still on the form.
        auto* control = form.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // findChild also searches nested widgets. A geometry is relative to the parent, so the
        // expected rectangles are window coordinates only if the form itself is the parent.
        QCOMPARE(control->parentWidget(), &form);
        QCOMPARE(control->geometry(), geometry);
        // The form is never shown in this test, so isVisible() would be false for every control.
        // isHidden() tells whether the control itself was hidden, whatever the state of the
        // window.
        QCOMPARE(!control->isHidden(), visible);
        if (auto* label = qobject_cast<QLabel*>(control)) {
            QCOMPARE(label->text(), caption);
            QCOMPARE(label->alignment() & Qt::AlignVertical_Mask, Qt::AlignTop);
        }
    }

    void spinBoxesAreDrawnOverTheirWholeBox() {
        // The frame's top and bottom lines lie on the first and last rows of each box, as the
        // drop-down list's do, not one row inside.
        Tfrm_Main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Pixels are addressed below with widget coordinates, which match the grabbed image at a
        // device pixel ratio of 1.
        const QImage window = form.grab().toImage();
        const QColor silver(192, 192, 192);
        // The radius box is left out because it is hidden while Plane is selected.
        const QWidget* const controls[] = {form.cmbmx_SurfType, form.spedt_U, form.spedt_V, form.spedt_Hmin,
                                           form.spedt_Hmax};
        for (const QWidget* control : controls) {
            const QRect box = control->geometry();
            // A column 20 pixels in from the left stays clear of the corners and of the vertical
            // frame lines, so it crosses just the top and bottom lines.
            const int x = box.left() + 20;
            QVERIFY2(window.pixelColor(x, box.top()) != silver, qPrintable(control->objectName()));
            // QRect::bottom() is top + height - 1, the last row inside the box. For spedt_U, at
            // top 40 and 24 high, rows 40 and 63 must be drawn while rows 39 and 64 must still
            // show the silver background.
            QVERIFY2(window.pixelColor(x, box.bottom()) != silver, qPrintable(control->objectName()));
            QCOMPARE(window.pixelColor(x, box.top() - 1), silver);
            QCOMPARE(window.pixelColor(x, box.bottom() + 1), silver);
        }
    }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        Tfrm_Main form;
        // With this replacement, pressing Open cannot stop the test in a modal dialog, and no file
        // gets chosen, so pressing Generate afterwards has no image to work on.
        form.chooseFile = [] { return std::optional<QString>(); }; // the dialog answered with Cancel
        form.show();
        // Keyboard focus takes effect only in the active window; without this wait setFocus()
        // could leave the button without it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (QPushButton* button : {form.btn_OpenFile, form.btn_Process}) {
            QSignalSpy clicks(button, &QPushButton::clicked);
            button->setFocus();
            QTest::keyClick(button, static_cast<Qt::Key>(key));
            // The comparison serves events while it waits, so a click that is delivered only after
            // keyClick() has returned is still counted.
            QTRY_COMPARE(clicks.count(), 1);
        }
    }

    void tabMovesThroughTheControlsInOrder() {
        Tfrm_Main form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.btn_OpenFile);
        // The list starts after Open, which has the focus at first, and ends with Open again, so
        // seven Tabs prove a closed circle. The radius box is missing because Tab skips hidden
        // widgets, and the progress bar because it takes no focus.
        const QStringList visibleOrder = {"btn_Process", "spedt_U",        "spedt_V",     "spedt_Hmin",
                                          "spedt_Hmax",  "cmbmx_SurfType", "btn_OpenFile"};
        for (const QString& expected : visibleOrder) {
            // Each Tab goes to the widget that has the focus at that moment, so one wrong step
            // also puts the later ones out of order.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        }
        pick(form, 1); // the radius box shows and takes its place between Hmax and the list
        form.spedt_Hmax->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("spedt_R"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmbmx_SurfType"));
    }

    // One table for both front ends: the window's row after picking the item, and the command
    // line's limits and defaults for the surface of that name.
    void appliesTheSurfaceRow_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("captionU");
        QTest::addColumn<QString>("captionV");
        QTest::addColumn<bool>("radiusShown");
        // Both maxima serve twice: as the limits of the spin boxes after a pick, and as the
        // highest values the command line accepts for --u and --v.
        QTest::addColumn<int>("maximumU");
        QTest::addColumn<int>("maximumV");
        QTest::newRow("Plane") << 0 << "plane"
                               << "U value"
                               << "V value" << false << 99999999 << 99999999;
        QTest::newRow("Cylinder") << 1 << "cylinder"
                                  << "U value, deg"
                                  << "V value" << true << 360 << 99999999;
        QTest::newRow("Sphere") << 2 << "sphere"
                                << "U value, deg"
                                << "V value, deg" << true << 360 << 180;
    }
    void appliesTheSurfaceRow() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, captionU);
        QFETCH(QString, captionV);
        QFETCH(bool, radiusShown);
        QFETCH(int, maximumU);
        QFETCH(int, maximumV);
        // From every starting row, so that each field is really set, not left over.
        for (int from = 0; from < 3; ++from) {
            Tfrm_Main form;
            pick(form, from);
            pick(form, index);
            QCOMPARE(form.lbl_U->text(), captionU);
            QCOMPARE(form.lbl_V->text(), captionV);
            QCOMPARE(!form.lbl_R->isHidden(), radiusShown);
            QCOMPARE(!form.spedt_R->isHidden(), radiusShown);
            QCOMPARE(form.spedt_U->maximum(), maximumU);
            QCOMPARE(form.spedt_V->maximum(), maximumV);
            // The limits of the radius and of the heights are the same for all three surfaces, so
            // a pick must leave them alone.
            QCOMPARE(form.spedt_R->maximum(), 99999999);
            QCOMPARE(form.spedt_Hmin->minimum(), -99999999);
            // Turns the command line name into the list's caption, "plane" into "Plane", and so
            // ties the order of the list to the names that --surface takes.
            QCOMPARE(form.cmbmx_SurfType->itemText(index),
                     QStringLiteral("%1").arg(name.at(0).toUpper()) + name.mid(1));
        }
        // The command line: the surface's defaults, its maxima accepted, one more refused.
        const auto parse = [&](const QStringList& extra) {
            QList<QByteArray> args = {"terrafold-cli", "--surface", name.toLatin1()};
            for (const QString& arg : extra) {
                args.append(arg.toLatin1());
            }
            args.append("a.bmp");
            // argv only borrows the bytes held by args. The pointers are therefore taken after the
            // last append, and args lives until parseOptions has returned.
            std::vector<const char*> argv;
            for (const QByteArray& arg : args) {
                argv.push_back(arg.constData());
            }
            return cli::parseOptions(static_cast<int>(argv.size()), argv.data());
        };
        const cli::ParseResult defaults = parse({});
        QVERIFY(defaults.options.has_value());
        QCOMPARE(defaults.options->params.SurfType, index);
        // The command line lowers its default as the window does: for a sphere U is min(1000, 360)
        // = 360 and V is min(1000, 180) = 180, while a plane keeps 1000 for both.
        QCOMPARE(defaults.options->params.U, std::min(1000, maximumU));
        QCOMPARE(defaults.options->params.V, std::min(1000, maximumV));
        for (const auto& [option, maximum] :
             {std::pair{QStringLiteral("--u"), maximumU}, {QStringLiteral("--v"), maximumV}}) {
            const cli::ParseResult highest = parse({option, QString::number(maximum)});
            QVERIFY(highest.options.has_value());
            // The sum is made in 64 bits, so it could not overflow even if a maximum were raised
            // to the largest int. For a sphere's V this passes 181, which must be refused with a
            // message naming the range 0 to 180.
            const cli::ParseResult beyond = parse({option, QString::number(qint64(maximum) + 1)});
            QCOMPARE(beyond.exitCode, 2);
            QVERIFY2(QString::fromStdString(beyond.err).contains(QStringLiteral("between 0 and %1").arg(maximum)),
                     beyond.err.c_str());
        }
    }

    void onlyTheUsersPickAppliesARow() {
        Tfrm_Main form;
        // A change made by code emits currentIndexChanged but not activated. Captions, limits and
        // the radius row must therefore stay those of Plane although the list now shows Sphere.
        form.cmbmx_SurfType->setCurrentIndex(2);
        QCOMPARE(form.lbl_U->text(), QStringLiteral("U value"));
        QCOMPARE(form.spedt_U->value(), 1000);
        QVERIFY(form.lbl_R->isHidden());
        // A pick with the keyboard is a pick.
        form.cmbmx_SurfType->setCurrentIndex(0);
        // The list was put back to item 0 so that Down lands on item 1. QComboBox treats the key
        // as user interaction and emits activated itself, so U drops from 1000 to 360 without the
        // help of pick().
        QTest::keyClick(form.cmbmx_SurfType, Qt::Key_Down);
        QCOMPARE(form.cmbmx_SurfType->currentIndex(), 1);
        QCOMPARE(form.lbl_U->text(), QStringLiteral("U value, deg"));
        QCOMPARE(form.spedt_U->value(), 360);
    }

    void picksClampOrKeepTheValues_data() {
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<int>("valueU");
        QTest::addColumn<int>("valueV");
        // From the defaults U = V = 1000: a smaller maximum clamps a value, a larger one keeps it.
        QTest::newRow("Cylinder clamps U") << QList<int>{1} << 360 << 1000;
        // A clamped value is not restored. Cylinder takes U from 1000 to 360, and Plane then
        // raises the maximum to 99999999 but leaves 360 in the box.
        QTest::newRow("Cylinder, then Plane keeps U") << QList<int>{1, 0} << 360 << 1000;
        QTest::newRow("Sphere clamps both") << QList<int>{2} << 360 << 180;
        // Sphere lowers V from 1000 to 180. Cylinder allows 99999999 for V again, yet 180 stays,
        // and U stays at the 360 that both surfaces share.
        QTest::newRow("Sphere, then Cylinder keeps V") << QList<int>{2, 1} << 360 << 180;
        QTest::newRow("Sphere, then Plane keeps both") << QList<int>{2, 0} << 360 << 180;
    }
    void picksClampOrKeepTheValues() {
        QFETCH(QList<int>, picks);
        QFETCH(int, valueU);
        QFETCH(int, valueV);
        Tfrm_Main form;
        for (const int index : picks) {
            pick(form, index);
        }
        QCOMPARE(form.spedt_U->value(), valueU);
        // The text is compared besides the value because a spin box can show text that its value
        // does not yet reflect.
        QCOMPARE(form.spedt_U->text(), QString::number(valueU));
        QCOMPARE(form.spedt_V->value(), valueV);
        QCOMPARE(form.spedt_V->text(), QString::number(valueV));
        // The last row's maxima are the ones typing meets.
        const int maximumV = form.spedt_V->maximum();
        // Typing the maximum itself must be accepted in full. After Sphere that is 180; in the
        // other rows it is 99999999, which would be cut short if an earlier, smaller limit still
        // held.
        typeOver(form.spedt_V, QString::number(maximumV));
        QCOMPARE(form.spedt_V->value(), maximumV);
    }

    void pickingTheSelectedItemChangesNothing_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("Plane") << 0;
        QTest::newRow("Cylinder") << 1;
        QTest::newRow("Sphere") << 2;
    }
    void pickingTheSelectedItemChangesNothing() {
        QFETCH(int, index);
        Tfrm_Main form;
        pick(form, index);
        typeOver(form.spedt_U, QStringLiteral("500")); // above the maximum of a curved surface
        typeOver(form.spedt_V, QStringLiteral(""));    // reads as its last number
        // Collects everything a surface row can touch, with text and value kept apart so that a
        // half-finished edit shows. As a list of strings, it is compared in one step.
        const auto state = [&form] {
            return QStringList{form.lbl_U->text(),
                               form.lbl_V->text(),
                               form.spedt_U->text(),
                               form.spedt_V->text(),
                               QString::number(form.spedt_U->value()),
                               QString::number(form.spedt_V->value()),
                               QString::number(form.spedt_U->maximum()),
                               QString::number(form.spedt_V->maximum()),
                               QString::number(form.lbl_R->isHidden()),
                               QString::number(form.spedt_R->isHidden())};
        };
        const QStringList before = state();
        // activated is emitted again with the same index. Applying the row a second time could
        // rewrite what was typed, so the handler has to notice that the surface has not changed.
        pick(form, index);
        QCOMPARE(state(), before);
    }

    void progressBarShowsTheNearestPercentHalvesToEven_data() {
        QTest::addColumn<float>("progress");
        QTest::addColumn<int>("position");
        // Eighths are exact in binary, so these four rows are true ties. Rounding halves up would
        // give 13 and 63 where 12 and 62 are expected, and rounding them down 37 and 87 instead of
        // 38 and 88.
        QTest::newRow("1/8 = 12.5") << 1.0f / 8 << 12;
        QTest::newRow("3/8 = 37.5") << 3.0f / 8 << 38;
        QTest::newRow("5/8 = 62.5") << 5.0f / 8 << 62;
        QTest::newRow("7/8 = 87.5") << 7.0f / 8 << 88;
        QTest::newRow("1/3") << 1.0f / 3 << 33;
        QTest::newRow("2/3") << 2.0f / 3 << 67;
        QTest::newRow("0") << 0.0f << 0;
        QTest::newRow("1") << 1.0f << 100;
        // 0.025f is 0.02500000037...: the exact product 2.500000037 rounds up, where a product
        // rounded to a float first would be a tie, 2.5, going down to 2.
        QTest::newRow("0.025f") << 0.025f << 3;
        // Unclamped, these two rows would ask for positions 150 and -50, both outside the bar's
        // range of 0 to 100.
        QTest::newRow("above 1") << 1.5f << 100;
        QTest::newRow("below 0") << -0.5f << 0;
    }
    void progressBarShowsTheNearestPercentHalvesToEven() {
        QFETCH(float, progress);
        QFETCH(int, position);
        Tfrm_Main form;
        // No row expects 50. QProgressBar ignores a value outside its range, so if
        // UpdateProgress() did not clamp first, the bar would stay at 50 and the last two rows
        // would fail.
        form.prgbr_Progress->setValue(50);
        form.UpdateProgress(core::StageVertices, progress);
        QCOMPARE(form.prgbr_Progress->value(), position);
    }

    void captionChangesOnlyWithTheStage() {
        Tfrm_Main form;
        form.UpdateProgress(1, 0.125f);
        QCOMPARE(form.prgbr_Progress->value(), 12);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Searching for height extrema..."));
        QCOMPARE(form.LastStage, 1);

        // The marker shows whether the caption is written again: a second call with stage 1 must
        // move the bar from 12 to 25 and leave the label alone.
        form.lbl_Progress->setText(QStringLiteral("marker"));
        form.UpdateProgress(1, 0.25f);
        QCOMPARE(form.prgbr_Progress->value(), 25);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("marker"));

        const char* const texts[] = {"Generating vertices...", "Generating faces...", "Finished!"};
        for (std::int32_t stage = 2; stage <= 4; ++stage) {
            form.UpdateProgress(stage, 1.0f);
            // The texts begin with stage 2, hence the offset: stage 2 reads texts[0] and stage 4
            // reads texts[2].
            QCOMPARE(form.lbl_Progress->text(), QLatin1String(texts[stage - 2]));
            QCOMPARE(form.LastStage, stage);
        }
    }

    void unlistedStagesMoveOnlyTheBar_data() {
        QTest::addColumn<int>("stage");
        // The three rows lie just outside the stages that have a caption, 1 to 4, on both sides,
        // plus a negative one.
        QTest::newRow("StageNone") << 0;
        QTest::newRow("5") << 5;
        QTest::newRow("-1") << -1;
    }
    void unlistedStagesMoveOnlyTheBar() {
        QFETCH(int, stage);
        Tfrm_Main form;
        form.UpdateProgress(1, 1.0f);
        form.UpdateProgress(stage, 0.5f);
        QCOMPARE(form.prgbr_Progress->value(), 50);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Searching for height extrema..."));
        // A stage without a caption is still remembered. That makes the return to stage 1 below a
        // change of stage, so the marker is replaced by the stage's own text.
        QCOMPARE(form.LastStage, stage);
        form.lbl_Progress->setText(QStringLiteral("marker"));
        form.UpdateProgress(1, 0.375f);
        QCOMPARE(form.prgbr_Progress->value(), 38);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Searching for height extrema..."));
    }

    void aFailureShowsItsCauseAndTheNextRunsFirstStageAgain_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("label");
        QTest::newRow("flat") << int(core::Cause::FlatImage) << "Division by zero"
                              << "Failed: flat image";
        QTest::newRow("in use") << int(core::Cause::FileInUse)
                                << "Unable to create file \"/a/long/folder/name/of/maps/g64x8.obj\": the file is in use"
                                << "Failed: file in use";
        QTest::newRow("not a bmp") << int(core::Cause::NotBmp) << "Wrong image format"
                                   << "Failed: not a BMP file";
        QTest::newRow("permission") << int(core::Cause::NoWritePermission)
                                    << "Unable to create file \"/root/x.obj\": Permission denied"
                                    << "Failed: no write permission";
        QTest::newRow("read-only") << int(core::Cause::ReadOnlyFileSystem)
                                   << "Unable to create file \"/media/cd/x.obj\": Read-only file system"
                                   << "Failed: read-only file system";
        QTest::newRow("other program") << int(core::Cause::FileInUseByOtherProgram)
                                       << "Unable to create file \"/a/x.obj\": the file is in use by another program"
                                       << "Failed: held by another program";
    }
    void aFailureShowsItsCauseAndTheNextRunsFirstStageAgain() {
        QFETCH(int, cause);
        QFETCH(QString, message);
        QFETCH(QString, label);
        Tfrm_Main form;
        form.UpdateProgress(1, 1.0f);
        // The three arguments end up in different places: the cause decides the label, the last
        // text becomes the tooltip, and the message, which may hold a long path, appears in
        // neither here.
        const core::Error failure(message.toStdString(), static_cast<core::Cause>(cause), "the whole story");
        form.showRunFailure(failure);
        QCOMPARE(form.lbl_Progress->text(), label);
        QCOMPARE(form.lbl_Progress->toolTip(), QStringLiteral("the whole story"));
        // The bar keeps the 100 from before the failure, so the user still sees how far the run
        // got.
        QCOMPARE(form.prgbr_Progress->value(), 100);
        // The stage is 1 both before the failure and after it. If the form still took 1 as the
        // last stage shown, it would see no change and leave the failure text in place. The
        // tooltip has to go with it.
        form.UpdateProgress(1, 0.125f);
        QCOMPARE(form.lbl_Progress->text(), QStringLiteral("Searching for height extrema..."));
        QCOMPARE(form.lbl_Progress->toolTip(), QString());
    }

    void aFailureNamesItsFileOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toolTip");
        // An image error whose message names no file gets the path in front and its cause in
        // words, with the original message in brackets.
        QTest::newRow("image") << "image"
                               << "Wrong image format"
                               << "/maps/hill.bmp: not a BMP file (Wrong image format)";
        // Here the message already quotes the path, so nothing is put in front; otherwise the file
        // would be named twice.
        QTest::newRow("image, named") << "unreadable"
                                      << "Unable to open file \"/maps/hill.bmp\""
                                      << "cannot open image (Unable to open file \"/maps/hill.bmp\")";
        // An output error names the mesh file itself. Adding the image's path would point to the
        // wrong file, so the message is shown unchanged.
        QTest::newRow("output") << "output"
                                << "Unable to create file \"/maps/hill.obj\": Permission denied"
                                << "Unable to create file \"/maps/hill.obj\": Permission denied";
        // A memory error names no file, so it gets the image's path but no cause in words.
        QTest::newRow("memory") << "memory"
                                << "Not enough memory for the mesh"
                                << "/maps/hill.bmp: Not enough memory for the mesh";
    }
    void aFailureNamesItsFileOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, toolTip);
        const std::string text = message.toStdString();
        // A failed QCOMPARE in here returns from the lambda only, which is enough because no check
        // follows any of the calls.
        const auto show = [&](const core::Error& failure) {
            Tfrm_Main form;
            form.showRunFailure(failure, "/maps/hill.bmp");
            QCOMPARE(form.lbl_Progress->toolTip(), toolTip);
        };
        if (kind == QLatin1String("image")) {
            show(core::ImageError(text, core::Cause::NotBmp));
        } else if (kind == QLatin1String("unreadable")) {
            show(core::ImageError(text, core::Cause::ImageUnreadable));
        } else if (kind == QLatin1String("output")) {
            show(core::OutputError(text, core::Cause::NoWritePermission));
        } else {
            show(core::MemoryError(text));
        }
    }

    void everyFailureTextFitsTheLabel() {
        // At 96 dpi and at 1.5 times that, where the label and its font grow alike.
        Tfrm_Main form;
        const QFont font = form.lbl_Progress->font();
        // QFont::family() gives the font asked for, QFontInfo the one really used. Widths measured
        // with some other substitute would prove nothing, while Liberation Sans has the same
        // character widths as Arial.
        QVERIFY2(QStringList({"Arial", "Liberation Sans"}).contains(QFontInfo(font).family()),
                 qPrintable(QFontInfo(font).family()));
        for (const double scale : {1.0, 1.5}) {
            QFont scaled = font;
            // Both roundings make the check stricter: at 1.5 the font grows from 19.5 to 20
            // pixels, while the label's 198 pixels become 297, rounded down if need be.
            scaled.setPixelSize(static_cast<int>(std::ceil(13 * scale)));
            const QFontMetrics metrics(scaled);
            // Causes are visited by number from 0 up to and including kLastCause. They must stay
            // consecutive, and kLastCause must stay the highest, for a newly added text to be
            // measured too.
            for (int cause = 0; cause <= int(core::kLastCause); ++cause) {
                const QString text = QStringLiteral("Failed: ") +
                                     QLatin1String(core::causeText(static_cast<core::Cause>(cause)));
                QVERIFY2(metrics.horizontalAdvance(text) <= std::floor(form.lbl_Progress->width() * scale),
                         qPrintable(text));
            }
        }
    }
};

// Supplies main() with the QApplication that widgets need and runs the test slots in the order
// they are declared. The moc file is included below because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_MAIN(FrmMainTest)
#include "frm_main_test.moc"
