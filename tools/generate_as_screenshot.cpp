// generate_as_screenshot: the "Generate as…" dialog over a raster, drawn into a PNG.
#include "ui/generate_as_dialog.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_as_screenshot OUTPUT.png\n");
        return 2;
    }
    // A store of its own, so that the user's remembered choices are neither shown nor changed.
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("choices.ini")), QSettings::IniFormat);
    ui::RunChoices choices;
    choices.format = core::MeshFormat::Glb;
    choices.normals = true;
    choices.uv = true;
    choices.simplification = ui::Simplification::MaxError;
    choices.maxError = 0.1;
    choices.heightScaleOn = true;
    ui::saveRunChoices(settings, choices);

    ui::GenerateAsInput input;
    input.base.FileName = "/home/me/maps/jacksboro.tif";
    input.base.U = 402;
    input.base.V = 343;
    input.raster = true;
    input.imageSize = QSize(402, 343);
    input.drawnRegion = core::RasterRegion{100, 40, 201, 201};
    ui::GenerateAsDialog dialog(input, settings);
    dialog.show();
    QApplication::processEvents();
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "generate_as_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
