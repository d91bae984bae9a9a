// Which picture files the window offers and which reader takes each.
#include "ui/picture_formats.h"

#include <QString>

#include <algorithm>

namespace ui {

bool isRasterExtension(const QString& suffix) {
    const QByteArray lower = suffix.toLower().toLatin1();
    return std::any_of(kRasterExtensions.begin(), kRasterExtensions.end(),
                       [&](std::string_view extension) { return lower == QByteArrayView(extension); });
}

QStringList openDialogFilters() {
    QStringList patterns;
    const auto both = [&patterns](std::string_view extension) {
        const QString lower = QLatin1String(extension.data(), static_cast<qsizetype>(extension.size()));
        // The desktop's own dialog may match names case-sensitively, and rasters from other
        // systems often come as "N45E006.HGT" or "DEM.TIF".
        patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
    };
    for (const std::string_view extension : kRasterExtensions) {
        both(extension);
    }
    both("png");
    return {QStringLiteral("BMP Files (*.bmp)"),
            QStringLiteral("Elevation rasters (%1)").arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("All files (*)")};
}

} // namespace ui
