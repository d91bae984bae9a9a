// Tfrm_Main's menu: "Generate as…", the drawn region, and the runs going and ended, with where
// each mesh went; and what closing the window does with runs still going.
#include "ui/frm_main.h"

#include "core/error.h"
#include "ui/error_box.h"
#include "ui/picture_loader.h"
#include "ui/run_messages.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

namespace ui {

namespace {

// Menu texts show the name without its folder; "Copy path" gives the whole path.
QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// Groups digits the English way whatever the system's locale: 1234567 becomes "1,234,567
// triangles". Only exactly 1 takes the singular, so 0 reads "0 triangles".
QString trianglesText(std::uint64_t triangles) {
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(triangles)) +
           (triangles == 1 ? QStringLiteral(" triangle") : QStringLiteral(" triangles"));
}

// "hill.stl: 1.2 MiB, 24 triangles", "hill.stl: disk full".
QString endedText(const RunRecord& record) {
    const QString name = fileNameOf(record.output);
    switch (record.state) {
    case RunRecord::State::Finished:
        // One arg call with three strings fills the places in a single pass, so a file name that
        // itself contains "%2" is left as it is.
        return QStringLiteral("Finished %1: %2, %3").arg(name, sizeText(record.bytes), trianglesText(record.triangles));
    case RunRecord::State::Stopped:
        return QStringLiteral("Stopped %1").arg(name);
    // Both states take the text after the switch. addRunsToMenu passes only records from
    // m_runs.ended(), so Running is listed to keep the switch complete.
    case RunRecord::State::Failed:
    case RunRecord::State::Running:
        break;
    }
    return QStringLiteral("Failed %1").arg(name);
}

} // namespace

// Call it after createControls: connectMeshView connects to img_File, which has to exist by then.
void Tfrm_Main::createMoreControls() {
    // Beside the preview, in the gap the nine controls leave, so nothing of theirs moves.
    btn_More = new QToolButton(this);
    btn_More->setObjectName(QStringLiteral("btn_More"));
    // The preview ends at 8 + 256 = 264 and the right column starts at 280; 266 to 278 leaves two
    // pixels on each side.
    btn_More->setGeometry(266, 8, 12, 24);
    btn_More->setText(QStringLiteral("\u22EE"));
    btn_More->setAutoRaise(false);
    btn_More->setFocusPolicy(Qt::NoFocus); // the keyboard has the menu key and Ctrl+Shift+S
    btn_More->setToolTip(
        QStringLiteral("More: Generate as… (Ctrl+Shift+S), stop a run, where the meshes went.\n"
                       "Right-click anywhere in the window for the same menu."));
    // The menu shows the same keys, but its action lives only as long as the menu does. This
    // shortcut belongs to the window and works with no menu open.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")), this);
    connect(shortcut, &QShortcut::activated, this, [this] { guarded(this, [this] { generateAs(); }); });
    connectMeshView();
    connect(btn_More, &QToolButton::clicked, this, [this] {
        guarded(this, [this] {
            // Built anew for each click, so it shows the runs and the region of that moment. The
            // unique_ptr deletes it after exec returns; with the window as its only owner, menus
            // would pile up until the window is destroyed.
            const std::unique_ptr<QMenu> menu(createMenu());
            // The button's lower left corner in screen coordinates, so the menu drops down from
            // it.
            menu->exec(btn_More->mapToGlobal(QPoint(0, btn_More->height())));
        });
    });
}

// The caller has to delete the menu when exec is done; the button and contextMenuEvent both hold
// it in a unique_ptr.
QMenu* Tfrm_Main::createMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menu_Main"));
    QAction* generateAsAction =
        menu->addAction(QStringLiteral("&Generate as…"), this, [this] { guarded(this, [this] { generateAs(); }); });
    generateAsAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    generateAsAction->setObjectName(QStringLiteral("act_GenerateAs"));
    addViewToMenu(*menu);
    // With a region there is an entry to clear it, with only a picture a hint on how to draw one,
    // and with neither nothing is added. A region at 12,20 of 100 by 50 reads "Clear region 12,20
    // 100×50".
    const QRect region = img_File->region();
    if (!region.isEmpty()) {
        QAction* clear = menu->addAction(QStringLiteral("Clear &region %1,%2 %3×%4")
                                             .arg(region.x())
                                             .arg(region.y())
                                             .arg(region.width())
                                             .arg(region.height()),
                                         this, [this] { img_File->setRegion({}); });
        clear->setObjectName(QStringLiteral("act_ClearRegion"));
    } else if (!img_File->image().isNull()) {
        QAction* hint = menu->addAction(QStringLiteral("Drag on the picture to mesh a part of it"));
        hint->setEnabled(false);
    }
    addRunsToMenu(*menu);
    return menu;
}

// The record pointers are used only while the menu is being built. The actions hold copies of what
// they need, because runs can end while the menu is open and waiting for a choice.
void Tfrm_Main::addRunsToMenu(QMenu& menu) {
    const std::vector<const RunRecord*> running = m_runs.running();
    const std::vector<const RunRecord*> ended = m_runs.ended();
    if (!running.empty()) {
        menu.addSection(QStringLiteral("Running"));
    }
    for (const RunRecord* record : running) {
        const QString name = fileNameOf(record->output);
        if (record->stoppable) {
            // The id is kept instead of the record, and stopRun looks it up again, so a run that
            // ended in the meantime is simply not stopped.
            const std::uint64_t id = record->id;
            QAction* stop = menu.addAction(QStringLiteral("&Stop %1").arg(name), this, [this, id] { stopRun(id); });
            stop->setObjectName(QStringLiteral("act_Stop_%1").arg(id));
        } else {
            // A plain run writes straight into its file: stopping it would leave half a mesh.
            menu.addAction(QStringLiteral("Writing %1").arg(name))->setEnabled(false);
        }
    }
    if (!ended.empty()) {
        menu.addSection(QStringLiteral("Ended"));
    }
    for (const RunRecord* record : ended) {
        QMenu* sub = menu.addMenu(endedText(*record));
        sub->setObjectName(QStringLiteral("menu_Run_%1").arg(record->id));
        const QString output = record->output;
        if (record->state == RunRecord::State::Finished) {
            // The image goes along with the mesh, because showMeshView uses the preview as the
            // texture only if it still shows this image.
            const QString image = record->image;
            sub->addAction(QStringLiteral("View in &3D"), this,
                           [this, output, image] { guarded(this, [&] { showMeshView(output, image); }); });
            sub->addAction(QStringLiteral("Show in &folder"), this, [output] {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(output).absolutePath()));
            });
            sub->addAction(QStringLiteral("&Copy path"), this,
                           [output] { QGuiApplication::clipboard()->setText(QFileInfo(output).absoluteFilePath()); });
        } else {
            // Stopped and failed runs both come here: they offer their message where a finished
            // run offers its mesh.
            const QString message = record->failure;
            const QString title = endedText(*record);
            sub->addAction(QStringLiteral("Show &message…"), this,
                           [this, title, message] { QMessageBox::information(this, title, message); });
            sub->addAction(QStringLiteral("&Copy message"), this,
                           [message] { QGuiApplication::clipboard()->setText(message); });
        }
    }
}

// The same menu as the button's, opened at the pointer. exec returns only once the menu has
// closed, so event is still valid when its position is read.
void Tfrm_Main::contextMenuEvent(QContextMenuEvent* event) {
    guarded(this, [&] {
        const std::unique_ptr<QMenu> menu(createMenu());
        menu->exec(event->globalPos());
    });
}

// Takes the window's values, lets the dialog complete them and starts the run from the result.
// Nothing starts if the run is refused or the dialog returns no choice.
void Tfrm_Main::generateAs() {
    // The same refusals as "Generate", in the same place.
    if (const std::optional<StartRefusal> refusal = startRefusal(m_fileName)) {
        lbl_Progress->setText(refusal->text);
        lbl_Progress->setToolTip(refusal->explanation);
        LastStage = core::StageNone;
        return;
    }
    const std::string path = nativePath(m_fileName);
    GenerateAsInput input;
    input.base.FileName = path;
    input.base.U = spedt_U->value();
    input.base.V = spedt_V->value();
    input.base.Hmin = spedt_Hmin->value();
    input.base.Hmax = spedt_Hmax->value();
    input.base.R = spedt_R->value();
    input.base.SurfType = cmbmx_SurfType->currentIndex();
    // Whatever isBmpFile does not accept counts as a raster, which is what enables the dialog's
    // band and no-data choices.
    input.raster = !core::isBmpFile(path);
    // While another image's preview loads, or after it failed to, the size and region shown are
    // the previous image's.
    const bool previewShowsImage = m_previewOf == m_fileName && !previewLoading();
    // A default QSize is invalid, and the dialog's regionProblem then skips its bounds check,
    // since the real size is not known here.
    input.imageSize = previewShowsImage ? img_File->sourceSize() : QSize();
    if (const QRect region = img_File->region(); !region.isEmpty() && previewShowsImage) {
        input.drawnRegion = core::RasterRegion{region.x(), region.y(), region.width(), region.height()};
    }
    const std::optional<core::GenerationParams> chosen = askGenerateAs(input);
    if (!chosen) {
        return;
    }
    // A region typed in the dialog is drawn on the preview as well. A run of the whole image
    // leaves the drawn region as it was.
    if (chosen->Raster.region) {
        const core::RasterRegion& r = *chosen->Raster.region;
        img_File->setRegion(QRect(r.x, r.y, r.width, r.height));
    }
    core::GenerationParams params = *chosen;
    // Beside the target, put in place once complete: stopping or failing loses nothing.
    params.ReplaceWhenComplete = true;
    startRun(params, true);
}

// Asks the worker to stop and does not wait for it. Unknown ids and runs that cannot be stopped
// are ignored, so callers need not check first.
void Tfrm_Main::stopRun(std::uint64_t id) {
    const RunRecord* record = m_runs.find(id);
    if (record == nullptr || !record->stoppable) {
        return;
    }
    // The record does not keep the worker alive: if it is already gone, lock() gives null and
    // nothing is left to stop.
    if (const std::shared_ptr<core::TBitmapProc> worker = record->worker.lock()) {
        worker->requestStop();
    }
}

// The record is completed first, then the tooltip, then the 3D view, which reads the file again
// only if it is showing this output.
void Tfrm_Main::runFinished(const core::TBitmapProc& worker) {
    const QString output = QString::fromStdString(core::outputPathOf(worker.params()));
    // The size comes from the file on disk; QFileInfo gives 0 if there is no such file.
    const qint64 bytes = QFileInfo(output).size();
    m_runs.finished(worker, worker.summary().triangles, bytes);
    m_lastMesh =
        QStringLiteral("Last mesh: %1\n%2, %3")
            .arg(QFileInfo(output).absoluteFilePath(), sizeText(bytes), trianglesText(worker.summary().triangles));
    describeImageAndMesh();
    reloadMeshViewOf(output, QString::fromStdString(worker.params().FileName));
}

// Rebuilds both tooltips from m_fileName and m_lastMesh, so it has to be called after either
// changes. m_lastMesh brings two lines of its own, which makes four at most.
void Tfrm_Main::describeImageAndMesh() {
    QStringList lines;
    if (!m_fileName.isEmpty()) {
        lines << QStringLiteral("Image: %1").arg(QFileInfo(m_fileName).absoluteFilePath());
    }
    if (!m_lastMesh.isEmpty()) {
        lines << m_lastMesh;
    }
    lines << QStringLiteral("Right-click for Generate as… and the runs.");
    img_File->setToolTip(lines.join(QLatin1Char('\n')));
    // An empty string removes the tooltip when no image is open.
    lbl_Info->setToolTip(m_fileName.isEmpty() ? QString() : QFileInfo(m_fileName).absoluteFilePath());
}

void Tfrm_Main::closeEvent(QCloseEvent* event) {
    // Runs of plain Generate always finish their file, as they always have: only runs that can
    // be stopped raise the question.
    const int running = static_cast<int>(m_runs.running().size());
    const int stoppable = m_runs.stoppableRunning();
    if (stoppable == 0) {
        event->accept();
        return;
    }
    switch (askOnClose(running, stoppable)) {
    case CloseChoice::Cancel:
        event->ignore();
        return;
    case CloseChoice::Stop:
        // Plain runs can be passed too: stopRun skips them, and they go on to finish their file.
        for (const RunRecord* record : m_runs.running()) {
            stopRun(record->id);
        }
        break;
    case CloseChoice::Finish:
        break;
    }
    // The window hides; its destructor lets the runs still going end before the program does.
    event->accept();
}

} // namespace ui
