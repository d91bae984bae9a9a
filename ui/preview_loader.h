// PreviewLoader: loads the window's preview off the window thread, so that a large picture leaves
// the window drawn and answering while it is read; the newest request wins.
#pragma once

#include "ui/picture_loader.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace ui {

class PreviewLoader : public QObject {
    Q_OBJECT

public:
    // Reads a picture file for the preview; throws what the user is to be told.
    using Load = std::function<Picture(const QString& path)>;

    explicit PreviewLoader(QObject* parent = nullptr) : QObject(parent) {}

    // Starts load(path) on a thread of its own at once (never queued behind another load); its
    // picture, or its error's message, arrives on this object's thread as loaded or failed unless
    // a later start came first: that later request's result is the only one delivered.
    void start(const QString& path, Load load);
    // Whether the latest request has not delivered its result yet.
    bool loading() const noexcept { return m_pending; }

signals:
    void loaded(const ui::Picture& picture);
    void failed(const QString& message);

private:
    std::uint64_t m_latest = 0;
    bool m_pending = false;
};

// The window's own reader: loadPicture with rasters opened through the raster module.
Picture loadPictureWithModule(const QString& path);

} // namespace ui
