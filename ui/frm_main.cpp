// Tfrm_Main: the program's one window, with its controls, their handlers and the progress display.
#include "ui/frm_main.h"

#include "core/generation.h"
#include "core/settings.h"
#include "core/surfaces.h"
#include "io/raster_module.h"
#include "ui/error_box.h"
#include "ui/generate_as_dialog.h"
#include "ui/picture_formats.h"
#include "ui/qt_hand_off.h"
#include "ui/run_messages.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <string>

namespace ui {

Tfrm_Main* frm_Main = nullptr;

namespace {

// One key for every spelling of the output file of worker.
std::string outputKey(const core::TBitmapProc& worker) {
    return core::outputFileKey(core::outputPathOf(worker.params()));
}

// Closing with runs going: finish them (the program ends once they have) or stop those that can be.
Tfrm_Main::CloseChoice askAboutRuns(QWidget* window, int running, int stoppable) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Terrafold"),
                    running == 1 ? QStringLiteral("A mesh is still being written.")
                                 : QStringLiteral("%1 meshes are still being written.").arg(running),
                    QMessageBox::NoButton, window);
    const bool one = running == 1;
    box.setInformativeText(stoppable == running
                               ? (one ? QStringLiteral("Stopping it leaves a file it would replace as it was.")
                                      : QStringLiteral("Stopping them leaves any file they would replace as it was."))
                               : QStringLiteral("Runs of Generate write straight into their files and always finish; "
                                                "runs of Generate as… can be stopped and leave any file they would "
                                                "replace as it was."));
    QPushButton* finish =
        box.addButton(one ? QStringLiteral("&Finish it") : QStringLiteral("&Finish them"), QMessageBox::AcceptRole);
    QPushButton* stop = stoppable > 0
                            ? box.addButton(stoppable == 1 ? QStringLiteral("&Stop it") : QStringLiteral("&Stop them"),
                                            QMessageBox::DestructiveRole)
                            : nullptr;
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(finish);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == finish) {
        return Tfrm_Main::CloseChoice::Finish;
    }
    if (stop != nullptr && box.clickedButton() == stop) {
        return Tfrm_Main::CloseChoice::Stop;
    }
    return Tfrm_Main::CloseChoice::Cancel;
}

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent)
    : QWidget(parent), m_preview(new PreviewLoader(this)), m_handOff(std::make_shared<QtHandOff>(this)) {
    createControls();
    createMoreControls();
    chooseFile = [this] { return showOpenDialog(); };
    askGenerateAs = [this](const GenerateAsInput& input) -> std::optional<core::GenerationParams> {
        GenerateAsDialog dialog(input, this);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.params();
    };
    askOnClose = [this](int running, int stoppable) { return askAboutRuns(this, running, stoppable); };
    loadPreview = loadPictureWithModule;
    openRaster = io::openRasterWithModule;
    connectHandlers();
    FormCreate();
}

Tfrm_Main::~Tfrm_Main() {
    FormDestroy();
    serveEventsWhileWorkersRun();
    if (frm_Main == this) {
        frm_Main = nullptr;
    }
}

void Tfrm_Main::FormCreate() {
    LastStage = core::StageNone;
}

void Tfrm_Main::FormDestroy() {
    // Workers own themselves and are never released by the window; the destructor waits for the
    // running ones, which still hand off into this window.
    BitmapProc.reset();
}

QFileDialog* Tfrm_Main::prepareOpenDialog() {
    if (diag_OpenFile == nullptr) {
        diag_OpenFile = new QFileDialog(this, QStringLiteral("Open file"));
        diag_OpenFile->setNameFilters(openDialogFilters());
        diag_OpenFile->setObjectName(QStringLiteral("diag_OpenFile"));
        diag_OpenFile->setAcceptMode(QFileDialog::AcceptOpen);
        diag_OpenFile->setFileMode(QFileDialog::ExistingFile);
    }
    if (!m_fileName.isEmpty()) {
        // Opens in the last file's folder with that file's name filled in.
        diag_OpenFile->selectFile(m_fileName);
    }
    return diag_OpenFile;
}

std::optional<QString> Tfrm_Main::showOpenDialog() {
    // The dialog lives only while it is shown: its completion list, left open when a typed name is
    // confirmed with Enter, would otherwise stay on screen and keep the keyboard from the window.
    const std::unique_ptr<QFileDialog> dialog(prepareOpenDialog());
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    diag_OpenFile = nullptr;
    if (!accepted) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

void Tfrm_Main::btn_OpenFileClick() {
    const std::optional<QString> chosen = chooseFile();
    if (!chosen) {
        return;
    }
    // The choice stands even when the picture fails to load: "Generate" then runs on it.
    m_fileName = *chosen;
    describeImageAndMesh();
    lbl_Info->setText(QStringLiteral("Loading..."));
    // Read off this thread: a large picture takes a second, in which the window must still draw itself.
    m_preview->start(m_fileName, loadPreview);
}

void Tfrm_Main::showPreview(const Picture& picture) {
    img_File->setImage(picture.image);
    img_File->setSourceSize(picture.size);
    m_previewOf = m_fileName; // stale loads never arrive here, so the preview is of the newest choice
    lbl_Info->setText(QStringLiteral("%1x%2").arg(picture.size.width()).arg(picture.size.height()));
    emit previewLoaded();
}

void Tfrm_Main::previewFailed(const QString& message) {
    // "Generate" runs on the file chosen: the picture of an earlier one must not stand in for it.
    img_File->setImage(QImage());
    img_File->setSourceSize(QSize());
    m_previewOf.clear();
    const QString name = QFileInfo(m_fileName).fileName() + QStringLiteral(" (no preview)");
    lbl_Info->setText(lbl_Info->fontMetrics().elidedText(name, Qt::ElideMiddle, lbl_Info->width()));
    showErrorBox(this, message);
    emit previewLoaded();
}

void Tfrm_Main::cmbmx_SurfTypeSelect() {
    // The item index is the surface code.
    const core::SurfaceRow* const row = core::surfaceRow(cmbmx_SurfType->currentIndex());
    if (row == nullptr) {
        return;
    }
    lbl_R->setVisible(row->usesRadius);
    spedt_R->setVisible(!lbl_R->isHidden());
    lbl_U->setText(QLatin1String(row->captionU));
    lbl_V->setText(QLatin1String(row->captionV));
    spedt_U->setMaximum(row->maximumU);
    spedt_V->setMaximum(row->maximumV);
}

void Tfrm_Main::btn_ProcessClick() {
    // An empty name, a folder, a vanished file or a device start nothing; the label says why.
    if (const std::optional<StartRefusal> refusal = startRefusal(m_fileName)) {
        lbl_Progress->setText(refusal->text);
        lbl_Progress->setToolTip(refusal->explanation);
        LastStage = core::StageNone;
        return;
    }
    const std::string path = nativePath(m_fileName);
    const int U = spedt_U->value();
    const int V = spedt_V->value();
    const int Hmin = spedt_Hmin->value();
    const int Hmax = spedt_Hmax->value();
    const int R = spedt_R->value();
    const int SurfType = cmbmx_SurfType->currentIndex();
    // No event is served before BitmapProc is set, so the new worker's first hand-off finds it.
    BitmapProc = core::TBitmapProc::Create(path, U, V, Hmin, Hmax, R, SurfType, m_handOff, openRaster);
    noteStarted(false);
}

void Tfrm_Main::startRun(const core::GenerationParams& params, bool stoppable) {
    BitmapProc = core::TBitmapProc::Create(params, m_handOff, openRaster);
    noteStarted(stoppable);
}

void Tfrm_Main::noteStarted(bool stoppable) {
    std::erase_if(m_workers, [](const StartedWorker& started) { return started.worker.expired(); });
    if (const auto worker = BitmapProc.lock()) {
        m_workers.push_back({BitmapProc, outputKey(*worker), {}});
        m_runs.add(worker, stoppable);
    }
}

bool Tfrm_Main::isNewestWorker(const core::TBitmapProc& worker) const {
    return BitmapProc.lock().get() == &worker;
}

void Tfrm_Main::UpdateProgress() {
    if (const auto worker = BitmapProc.lock()) {
        UpdateProgress(worker->stage(), worker->progress());
    }
}

void Tfrm_Main::UpdateProgress(std::int32_t Stage, float Progress) {
    prgbr_Progress->setValue(core::percentOf(Progress));
    if (Stage == LastStage) {
        return;
    }
    if (const char* text = core::stageText(Stage)) {
        lbl_Progress->setText(QLatin1String(text));
        lbl_Progress->setToolTip(QString());
    }
    LastStage = Stage;
}

void Tfrm_Main::runFailed(const core::TBitmapProc& worker, const core::Error& failure) {
    m_runs.failed(worker,
                  failureExplanation(failure, core::explanationNaming(failure, windowSettingName),
                                     worker.params().FileName),
                  failure.cause() == core::Cause::Stopped);
    if (!isNewestWorker(worker)) {
        return;
    }
    if (failure.cause() == core::Cause::FileInUse && followWriterOf(worker)) {
        return;
    }
    showRunFailure(failure, worker.params().FileName);
}

void Tfrm_Main::noteHiddenProgress(const core::TBitmapProc& worker) {
    for (StartedWorker& started : m_workers) {
        if (started.worker.lock().get() == &worker) {
            started.lastHandOff = {worker.stage(), worker.progress()};
            return;
        }
    }
}

bool Tfrm_Main::followWriterOf(const core::TBitmapProc& worker) {
    const auto refused = std::find_if(m_workers.begin(), m_workers.end(), [&](const StartedWorker& started) {
        return started.worker.lock().get() == &worker;
    });
    if (refused == m_workers.end()) {
        return false;
    }
    const std::string& output = refused->outputKey;
    for (const StartedWorker& started : m_workers) {
        const std::shared_ptr<core::TBitmapProc> other = started.worker.lock();
        if (other && other.get() != &worker && started.outputKey == output) {
            BitmapProc = other;
            // It may have handed off its last row, or even its end, while another run was the
            // newest: show that at once.
            if (started.lastHandOff.Stage != core::StageNone) {
                UpdateProgress(started.lastHandOff.Stage, started.lastHandOff.Progress);
            }
            return true;
        }
    }
    return false;
}

void Tfrm_Main::showRunFailure(const core::Error& failure, const std::string& image) {
    // The label is narrow: a path would be cut off at both ends.
    lbl_Progress->setText(failure.cause() == core::Cause::Stopped
                              ? QStringLiteral("Stopped")
                              : QStringLiteral("Failed: ") + QLatin1String(core::causeText(failure.cause())));
    lbl_Progress->setToolTip(failureExplanation(failure, core::explanationNaming(failure, windowSettingName), image));
    // Whatever stage the next run starts with differs from this, so its caption replaces the failure.
    LastStage = core::StageNone;
}

} // namespace ui
