// Tfrm_Main's way to its 3D view: the menu's "3D view", a double-click on the preview after a run,
// and the one view window they share, read again when a run has written the file it shows.
#include "ui/frm_main.h"

#include "core/generation.h"
#include "ui/error_box.h"
#include "ui/picture_loader.h"
#include "ui/view/mesh_view_window.h"
#include "ui/widgets/image_view.h"

#include <QFileInfo>
#include <QMenu>
#include <QShortcut>

namespace ui {

MeshViewWindow* Tfrm_Main::meshView() const noexcept {
    return m_meshView;
}

const RunRecord* Tfrm_Main::lastFinishedRun() const {
    for (const RunRecord* record : m_runs.ended()) {
        if (record->state == RunRecord::State::Finished) {
            return record;
        }
    }
    return nullptr;
}

QImage Tfrm_Main::meshSource(const QString& image) const {
    // The preview is the picture the mesh's texture coordinates were made for (a raster's relief,
    // shrunk like the preview) when it shows that image.
    const bool previewShowsImage = !image.isEmpty() && m_previewOf == image && !previewLoading();
    return previewShowsImage ? img_File->image() : QImage();
}

void Tfrm_Main::showMeshView(const QString& path, const QString& image) {
    if (!m_meshView) {
        m_meshView = new MeshViewWindow(this);
    }
    if (!path.isEmpty()) {
        m_meshView->openMesh(path, meshSource(image));
    }
    m_meshView->show();
    m_meshView->raise();
    m_meshView->activateWindow();
}

void Tfrm_Main::reloadMeshViewOf(const QString& output, const QString& image) {
    if (!m_meshView || m_meshView->path().isEmpty() ||
        core::outputFileKey(nativePath(m_meshView->path())) != core::outputFileKey(nativePath(output))) {
        return;
    }
    // Read while the run wrote it, the view may show half a mesh or why it could not be read.
    m_meshView->openMesh(m_meshView->path(), meshSource(image));
}

void Tfrm_Main::addViewToMenu(QMenu& menu) {
    const RunRecord* last = lastFinishedRun();
    const QString text = last ? QStringLiteral("&3D view of %1").arg(QFileInfo(last->output).fileName())
                              : QStringLiteral("&3D view…");
    const QString output = last ? last->output : QString();
    const QString image = last ? last->image : QString();
    QAction* view = menu.addAction(text, this, [this, output, image] {
        guarded(this, [&] {
            showMeshView(output, image);
            if (output.isEmpty()) {
                m_meshView->chooseAndOpen();
            }
        });
    });
    view->setShortcut(QKeySequence(QStringLiteral("Ctrl+3")));
    view->setObjectName(QStringLiteral("act_View3D"));
    view->setToolTip(QStringLiteral("See the mesh: turn, move and zoom it, its edges, its texture"));
}

void Tfrm_Main::connectMeshView() {
    const auto showLast = [this] {
        guarded(this, [this] {
            if (const RunRecord* last = lastFinishedRun()) {
                showMeshView(last->output, last->image);
            }
        });
    };
    connect(img_File, &ImageView::doubleClicked, this, showLast);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+3")), this);
    connect(shortcut, &QShortcut::activated, this, [this, showLast] {
        if (lastFinishedRun() != nullptr) {
            showLast();
        } else {
            guarded(this, [this] {
                showMeshView({}, {});
                m_meshView->chooseAndOpen();
            });
        }
    });
}

} // namespace ui
