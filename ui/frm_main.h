// Tfrm_Main: the program's one window, with its controls, their handlers and the progress display.
#pragma once

#include "core/bitmap_proc.h"
#include "ui/generate_as_input.h"
#include "ui/preview_loader.h"
#include "ui/run_log.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace ui {

class ImageView;
class MeshViewWindow;
class IntSpinBox;
class QtHandOff;

class Tfrm_Main : public QWidget {
    Q_OBJECT

public:
    // Builds the window with every control in its place (sizes in logical pixels: Qt scales them
    // and the font to the screen's pixel density by itself), then runs FormCreate.
    explicit Tfrm_Main(QWidget* parent = nullptr);
    // Runs FormDestroy, then serves events until no worker runs any more: a worker that still
    // runs hands off into this window.
    ~Tfrm_Main() override;

    // Controls, owned by the window; each carries its own name as its object name.
    QPushButton* btn_OpenFile = nullptr;
    QPushButton* btn_Process = nullptr;
    QComboBox* cmbmx_SurfType = nullptr;
    ImageView* img_File = nullptr;
    QFileDialog* diag_OpenFile = nullptr; // exists only while the dialog is prepared or shown
    QLabel* lbl_Info = nullptr;
    QLabel* lbl_U = nullptr;
    QLabel* lbl_Progress = nullptr;
    QLabel* lbl_Surface = nullptr;
    QLabel* lbl_V = nullptr;
    QLabel* lbl_R = nullptr;
    QLabel* lbl_Hmin = nullptr;
    QLabel* lbl_Hmax = nullptr;
    QProgressBar* prgbr_Progress = nullptr;
    IntSpinBox* spedt_U = nullptr;
    IntSpinBox* spedt_V = nullptr;
    IntSpinBox* spedt_R = nullptr;
    IntSpinBox* spedt_Hmin = nullptr;
    IntSpinBox* spedt_Hmax = nullptr;
    // Beyond the nine controls: a small button, in the gap beside the preview, that opens the
    // window's menu ("Generate as…", the runs), so that a new user sees there is more.
    QToolButton* btn_More = nullptr;

    // The worker of the latest "Generate". It does not own the worker and expires once the worker
    // has released itself, so the window can never read a released worker.
    std::weak_ptr<core::TBitmapProc> BitmapProc;
    // The stage code the progress display took over last.
    std::int32_t LastStage = 0;

    // Asks the user for a picture file and gives its path, or nothing when the user cancels.
    // Shows diag_OpenFile; tests put their own choice here.
    std::function<std::optional<QString>()> chooseFile;
    // Reads the chosen file's preview, off the window thread; tests put their own reader here.
    PreviewLoader::Load loadPreview;

    // Asks for the settings of a "Generate as…" run, or nothing when the user cancels. Shows the
    // "Generate as…" dialog; tests put their own answer here.
    std::function<std::optional<core::GenerationParams>(const GenerateAsInput&)> askGenerateAs;

    // What closing the window does with runs still going.
    enum class CloseChoice { Finish, Stop, Cancel };
    // Asks it, given how many runs are going and how many of those can be stopped; tests put
    // their own answer here.
    std::function<CloseChoice(int running, int stoppable)> askOnClose;

    // Where a raster that is not a BMP is read through; empty: BMP only.
    core::HeightSourceOpener openRaster;

    // The file that "Generate" uses: the last file confirmed in the dialog.
    const QString& fileName() const noexcept { return m_fileName; }
    const RunLog& runLog() const noexcept { return m_runs; }

    void FormCreate();
    void FormDestroy();
    void btn_OpenFileClick();
    void cmbmx_SurfTypeSelect();
    void btn_ProcessClick();

    // Shows the stage and progress of the worker BitmapProc refers to. Call it only while that
    // worker waits inside its hand-off.
    void UpdateProgress();
    // The display rule: the bar shows the nearest whole percentage of Progress on every call,
    // the caption changes only with the stage.
    void UpdateProgress(std::int32_t Stage, float Progress);
    // Shows why the newest worker's run failed: the cause in a few words in lbl_Progress, the
    // whole explanation in its tooltip. A run refused only because an earlier run of this window
    // still writes the same file leaves the display to that run instead. Window thread only.
    void runFailed(const core::TBitmapProc& worker, const core::Error& failure);
    // Shows a failed run on image; the bar keeps its position, and the next run's first stage is
    // shown again.
    void showRunFailure(const core::Error& failure, const std::string& image = {});
    // Makes diag_OpenFile ready to show: title, filter, and the last chosen file in its folder.
    QFileDialog* prepareOpenDialog();
    // Whether worker is the one BitmapProc refers to.
    bool isNewestWorker(const core::TBitmapProc& worker) const;
    // Whether the preview of the last chosen file is still being read.
    bool previewLoading() const noexcept { return m_preview->loading(); }
    // Keeps the stage and progress of a worker of this window that is not the newest, for the
    // moment the display turns back to it. Call it only while that worker waits inside its hand-off.
    void noteHiddenProgress(const core::TBitmapProc& worker);
    // Notes that worker's file is complete (worker waits in its hand-off). Window thread only.
    void runFinished(const core::TBitmapProc& worker);

    // Asks for the settings and starts a run that writes beside its file and can be stopped.
    void generateAs();
    // Stops the run of the log's record id, if it still runs and can be stopped.
    void stopRun(std::uint64_t id);
    // The window's menu as it is now: "Generate as…", the region, the runs going and ended.
    // The caller owns it.
    QMenu* createMenu();
    // Shows the mesh at path in the 3D view window, opening the window when it is not open; image
    // is what the mesh was made from, draped on it when the preview shows it.
    void showMeshView(const QString& path, const QString& image);
    // Reads the file the 3D view shows again when it is output, just written by a run on image.
    void reloadMeshViewOf(const QString& output, const QString& image);
    // The 3D view window while it is open.
    MeshViewWindow* meshView() const noexcept;
    // The newest run that finished its file, or nullptr.
    const RunRecord* lastFinishedRun() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

signals:
    // The preview of the last chosen file is shown, or its failure was shown and the box closed.
    void previewLoaded();

private:
    void createControls();
    void createMoreControls();
    void connectHandlers();
    // Starts a worker for params, makes it the newest and logs it.
    void startRun(const core::GenerationParams& params, bool stoppable);
    // Keeps the worker BitmapProc now refers to among the started ones and in the log.
    void noteStarted(bool stoppable);
    // The preview's tooltip: the image, and where the last mesh went.
    void describeImageAndMesh();
    void addRunsToMenu(QMenu& menu);
    // "3D view": the last finished mesh, or an empty view to open a file in.
    void addViewToMenu(QMenu& menu);
    // A double-click on the preview after a run shows its mesh; Ctrl+3 does from anywhere.
    void connectMeshView();
    // The picture to drape on a mesh made from image: the preview when it shows that image.
    QImage meshSource(const QString& image) const;
    std::optional<QString> showOpenDialog();
    // Points BitmapProc at another running worker of this window that writes worker's output
    // file and shows what that worker last handed off; says whether there was one.
    bool followWriterOf(const core::TBitmapProc& worker);
    void showPreview(const Picture& picture);
    void previewFailed(const QString& message);

    QString m_fileName;
    PreviewLoader* m_preview = nullptr;
    // What lbl_Info said before the loading began, for a load that fails.
    std::shared_ptr<QtHandOff> m_handOff;
    // Every worker this window started whose run may still go on, with its output file and
    // what it last handed off while it was not the newest.
    struct StartedWorker {
        std::weak_ptr<core::TBitmapProc> worker;
        std::string outputKey;
        core::RunProgress lastHandOff;
    };
    std::vector<StartedWorker> m_workers;
    RunLog m_runs;
    QString m_lastMesh;  // what the preview's tooltip says of the last finished run
    QString m_previewOf; // the file the preview shows
    QPointer<MeshViewWindow> m_meshView;
};

// The one main window of the program, set by the program's entry.
extern Tfrm_Main* frm_Main;

} // namespace ui
