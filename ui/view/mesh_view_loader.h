// MeshViewLoader: reads a mesh file for the view off the window thread, with its progress, and
// gives up a read nobody waits for any more.
#pragma once

#include "core/view_mesh.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ui {

class MeshViewLoader : public QObject {
    Q_OBJECT

public:
    explicit MeshViewLoader(QObject* parent = nullptr) : QObject(parent) {}
    // Abandons a read still going.
    ~MeshViewLoader() override;

    // Starts reading path within the budget on a thread of its own; an earlier read still going
    // is abandoned and reports nothing.
    void start(const QString& path, std::uint64_t triangleBudget);
    void cancel();
    bool loading() const noexcept { return m_current != nullptr; }

signals:
    void progress(double fraction);
    void loaded(std::shared_ptr<const core::ViewMesh> mesh);
    void failed(const QString& message);

private:
    std::shared_ptr<std::atomic<bool>> m_current; // the read going, true once abandoned
};

} // namespace ui
