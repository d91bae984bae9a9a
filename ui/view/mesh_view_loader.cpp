/*
 * Reads one mesh at a time on a pool thread and hands progress, the mesh or an error text back as
 * signals on the loader's own thread. Each read has its own shared flag: m_current points to it
 * while the read counts, and the worker keeps a copy to learn that it was abandoned. Starting
 * again or destroying the loader sets the flag, and results already queued are then dropped.
 */
#include "ui/view/mesh_view_loader.h"

#include "core/error.h"
#include "ui/picture_loader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>
#include <exception>
#include <new>

namespace ui {

MeshViewLoader::~MeshViewLoader() {
    cancel();
}

void MeshViewLoader::cancel() {
    if (m_current) {
        // The worker shares ownership of the flag, so letting go of it here leaves it valid for
        // the read still running. Nothing waits for that read to end.
        m_current->store(true);
        m_current.reset();
    }
}

void MeshViewLoader::start(const QString& path, std::uint64_t triangleBudget) {
    cancel();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    m_current = abandoned;
    QPointer<MeshViewLoader> self(this);
    // Hands a result to this object's thread, where it counts only if its read is still the one going.
    const auto deliver = [self, abandoned](auto&& show) {
        // Queued to the application, which outlives any window: self is read on its own thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, abandoned, show = std::forward<decltype(show)>(show)] {
                if (self && !abandoned->load() && self->m_current == abandoned) {
                    show(*self);
                }
            },
            Qt::QueuedConnection);
    };
    QThreadPool* const pool = QThreadPool::globalInstance();
    // A reserved thread lets the read begin at once even when the pool is full, instead of waiting
    // behind other jobs.
    pool->reserveThread();
    pool->startOnReservedThread([deliver, abandoned, file = nativePath(path), triangleBudget] {
        core::ViewMeshOptions options;
        options.triangleBudget = triangleBudget;
        auto lastShown = std::chrono::steady_clock::now();
        options.progress = [&](double fraction) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastShown > std::chrono::milliseconds(100)) {
                lastShown = now;
                deliver([fraction](MeshViewLoader& loader) { emit loader.progress(fraction); });
            }
            // Answered on every call, not only when progress is shown, so an abandoned read can be
            // noticed within the 100 ms pause.
            return !abandoned->load();
        };
        QString message;
        try {
            auto mesh = std::make_shared<const core::ViewMesh>(core::readViewMesh(file, options));
            deliver([mesh](MeshViewLoader& loader) {
                // Cleared before the signal, so that a slot sees loading() false and a read it
                // starts is not wiped afterwards.
                loader.m_current.reset();
                emit loader.loaded(mesh);
            });
            return;
        } catch (const core::Error& error) {
            message = QString::fromStdString(error.explanation());
        } catch (const std::bad_alloc&) {
            message = QStringLiteral("Not enough memory to show %1").arg(QString::fromStdString(file));
        } catch (const std::exception& error) {
            message = QString::fromStdString(error.what());
        }
        deliver([message](MeshViewLoader& loader) {
            loader.m_current.reset();
            emit loader.failed(message);
        });
    });
}

} // namespace ui
