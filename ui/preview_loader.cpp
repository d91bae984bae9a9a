// PreviewLoader: loads the window's preview off the window thread; the newest request wins.
#include "ui/preview_loader.h"

#include "io/raster_module.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace ui {

namespace {

struct LoadResult {
    std::optional<Picture> picture;
    QString message;
};

LoadResult runLoad(const PreviewLoader::Load& load, const QString& path) noexcept {
    try {
        return {load(path), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromStdString(error.what())};
    } catch (...) {
        return {std::nullopt, QStringLiteral("Unknown error")};
    }
}

} // namespace

void PreviewLoader::start(const QString& path, Load load) {
    const std::uint64_t request = ++m_latest;
    m_pending = true;
    auto promise = std::make_shared<QPromise<LoadResult>>();
    auto* watcher = new QFutureWatcher<LoadResult>(this);
    // The watcher reports on this object's thread; a result that is not the latest is dropped there.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request != m_latest || watcher->future().resultCount() == 0) {
            return;
        }
        const LoadResult result = watcher->result();
        m_pending = false;
        if (result.picture) {
            emit loaded(*result.picture);
        } else {
            emit failed(result.message);
        }
    });
    watcher->setFuture(promise->future());
    // A reserved thread starts at once even when every thread of the pool is busy with an older
    // load; the application waits for the pool's threads before it ends.
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->reserveThread();
    pool->startOnReservedThread([promise, load = std::move(load), path] {
        promise->start();
        promise->addResult(runLoad(load, path));
        promise->finish();
    });
}

Picture loadPictureWithModule(const QString& path) {
    return loadPicture(path, io::openRasterWithModule);
}

} // namespace ui
