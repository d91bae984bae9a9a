// "Generate as…": the choices of one run, checked by the core before the dialog closes.
#include "ui/generate_as_dialog.h"

#include "core/mesh_formats.h"
#include "ui/mesh_output.h"
#include "ui/widgets/number_spin_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

namespace ui {

namespace {

// Positions in the m_up and m_noData combo boxes. The items must be added in this order, since
// reading and setting the choices both go by index.
constexpr int kUpZ = 0;
constexpr int kUpY = 1;
constexpr int kNoDataLowest = 0;
constexpr int kNoDataHoles = 1;

QString describe(core::MeshFormat format) {
    return QLatin1String(core::formatRow(format).description);
}

} // namespace

// Handed to core::problemText by accept(), so that a refusal names a setting by its caption in the
// window, such as "Height (min)".
std::string windowSettingName(core::Setting setting) {
    switch (setting) {
    case core::Setting::U:
        return "U value";
    case core::Setting::V:
        return "V value";
    case core::Setting::Hmin:
        return "Height (min)";
    case core::Setting::Hmax:
        return "Height (max)";
    case core::Setting::Radius:
        return "Radius";
    case core::Setting::Weld:
        return "Weld";
    case core::Setting::Solid:
        return "Solid thickness";
    case core::Setting::MaxError:
        return "Maximum error";
    case core::Setting::MaxTriangles:
        return "Maximum triangles";
    case core::Setting::Band:
        return "Band";
    case core::Setting::ZScale:
        return "Height scale";
    case core::Setting::NoDataHoles:
        return "Holes at pixels without data";
    case core::Setting::Region:
        return "Region";
    case core::Setting::Up:
        return "Up axis";
    // Texture takes the return after the switch, which also gives a value outside the list a
    // result. With no default case, compilers can warn when a new setting is not handled here.
    case core::Setting::Texture:
        break;
    }
    return "Texture";
}

// Uses the stored settings of the program: it creates them, passes them on by reference and then
// takes ownership in the body.
GenerateAsDialog::GenerateAsDialog(const GenerateAsInput& input, QWidget* parent)
    : GenerateAsDialog(input, *new QSettings(QStringLiteral("Terrafold"), QStringLiteral("terrafold")), parent) {
    // m_settings already points to the object created above; from here on m_ownSettings deletes it
    // with the dialog.
    m_ownSettings.reset(m_settings);
}

// The settings stay the caller's and must outlive the dialog, because accept() writes to them. The
// order matters: the controls first, then the remembered choices, then the region and path of this
// image.
GenerateAsDialog::GenerateAsDialog(const GenerateAsInput& input, QSettings& settings, QWidget* parent)
    : QDialog(parent), m_input(input), m_settings(&settings) {
    // browse() asks through this function object, so the file dialog can be replaced without
    // touching browse(). An empty result means that no file was chosen.
    chooseOutput = [this](const QString& suggested, const QString& filter) {
        return askForMeshFile(this, suggested, filter);
    };
    createControls();
    const RunChoices remembered = loadRunChoices(settings);
    setChoices(remembered);
    // The region belongs to this image and is not among the remembered choices, so it is set after
    // them: the drawn one if there is one, otherwise the whole image.
    if (const auto& drawn = m_input.drawnRegion) {
        m_wholeImage->setChecked(false);
        m_regionX->setValue(drawn->x);
        m_regionY->setValue(drawn->y);
        m_regionWidth->setValue(drawn->width);
        m_regionHeight->setValue(drawn->height);
    } else {
        m_wholeImage->setChecked(true);
    }
    const QString image = QString::fromStdString(m_input.base.FileName);
    if (!image.isEmpty()) {
        const bool writable = QFileInfo(QFileInfo(image).absolutePath()).isWritable();
        m_output->setText(suggestedOutputPath(image, remembered.format, m_lastFolder, writable));
    }
    // setChoices ran this before the path was filled in. The suggested name may bring its own
    // format, so the note and the up axis are worked out again.
    outputPathEdited();
    updateEnabled();
}

// QSettings is a complete type here, as m_ownSettings needs to delete it.
GenerateAsDialog::~GenerateAsDialog() = default;

QString GenerateAsDialog::outputPath() const {
    QString path = m_output->text().trimmed();
    if (path.isEmpty()) {
        return path;
    }
    // A bare name goes beside the image, not into the program's working folder.
    const QString image = QString::fromStdString(m_input.base.FileName);
    if (QDir::isRelativePath(path) && !image.isEmpty()) {
        path = QFileInfo(image).absoluteDir().filePath(path);
    }
    // An ending that names no mesh format is kept and the extension is put after it, not in its
    // place.
    if (!core::formatOfPath(path.toStdString())) {
        path += meshExtension(m_fallbackFormat);
    }
    return path;
}

// A typed extension wins over the fallback. outputPath() adds the extension of the same fallback,
// so the format and the file name agree.
core::MeshFormat GenerateAsDialog::format() const {
    return core::formatOfPath(m_output->text().trimmed().toStdString()).value_or(m_fallbackFormat);
}

// Starts from the window's values, so the image, surface, extents, heights and radius pass through
// unchanged. A number whose option is off becomes 0, or no value for the height scale, whatever
// its box still shows.
core::GenerationParams GenerateAsDialog::params() const {
    core::GenerationParams params = m_input.base;
    params.OutputPath = outputPath().toStdString();
    core::MeshOptions& mesh = params.Mesh;
    mesh.format = format();
    mesh.normals = m_normals->isChecked();
    mesh.uv = m_uv->isChecked();
    mesh.weld = m_weld->isChecked();
    mesh.up = m_up->currentIndex() == kUpY ? core::UpAxis::Y : core::UpAxis::Z;
    mesh.solid = m_solid->isChecked() ? m_thickness->value() : 0.0;
    mesh.maxError = m_withinError->isChecked() ? m_maxError->value() : 0.0;
    mesh.maxTriangles = m_atMostTriangles->isChecked() ? static_cast<std::uint64_t>(m_maxTriangles->value()) : 0;
    core::RasterOptions& raster = params.Raster;
    // The band and no-data boxes keep their remembered values while disabled, so they are filtered
    // here: a remembered band of 3 is passed as 0 for a BMP image.
    raster.band = m_input.raster ? m_band->value() : 0;
    raster.zScale = m_heightScaleOn->isChecked() ? std::optional<double>(m_heightScale->value()) : std::nullopt;
    raster.noDataHoles = m_input.raster && m_noData->currentIndex() == kNoDataHoles;
    // Cleared first, so that a whole image run carries no region over from the base values.
    raster.region.reset();
    if (!m_wholeImage->isChecked()) {
        raster.region =
            core::RasterRegion{m_regionX->value(), m_regionY->value(), m_regionWidth->value(), m_regionHeight->value()};
    }
    return params;
}

// What the next dialog starts with. Unlike params(), it keeps the numbers of options that are off:
// a thickness of 2.5 is remembered even if "solid" is not ticked. The region is left out.
RunChoices GenerateAsDialog::choices() const {
    RunChoices choices;
    choices.format = format();
    const QString output = outputPath();
    // With no output named, the folder remembered before is kept.
    choices.outputFolder = output.isEmpty() ? m_lastFolder : QFileInfo(output).absolutePath();
    choices.normals = m_normals->isChecked();
    choices.uv = m_uv->isChecked();
    choices.weld = m_weld->isChecked();
    // The user's own axis, not the one shown: a Y forced by the glTF format is not remembered as a
    // choice.
    choices.up = m_chosenUp;
    choices.solid = m_solid->isChecked();
    choices.thickness = m_thickness->value();
    choices.simplification = m_withinError->isChecked()       ? Simplification::MaxError
                             : m_atMostTriangles->isChecked() ? Simplification::MaxTriangles
                                                              : Simplification::None;
    choices.maxError = m_maxError->value();
    choices.maxTriangles = m_maxTriangles->value();
    choices.band = m_band->value();
    choices.heightScaleOn = m_heightScaleOn->isChecked();
    choices.heightScale = m_heightScale->value();
    choices.noDataHoles = m_noData->currentIndex() == kNoDataHoles;
    return choices;
}

// Puts remembered choices into the controls, then lets outputPathEdited and updateEnabled derive
// the rest. The fallback format has to be set before that, since both the note and the axis depend
// on it.
void GenerateAsDialog::setChoices(const RunChoices& choices) {
    m_fallbackFormat = choices.format;
    m_lastFolder = choices.outputFolder;
    m_normals->setChecked(choices.normals);
    m_uv->setChecked(choices.uv);
    m_weld->setChecked(choices.weld);
    m_chosenUp = choices.up;
    // The box is about to show the user's own axis, so the flag has to say so. If the format is
    // glTF, outputPathEdited sees the difference and forces Y again.
    m_upForced = false;
    {
        // Only setting the box in code is kept silent; the block ends with this scope, and later
        // picks send their signals again.
        const QSignalBlocker quiet(m_up);
        m_up->setCurrentIndex(choices.up == core::UpAxis::Y ? kUpY : kUpZ);
    }
    m_solid->setChecked(choices.solid);
    m_thickness->setValue(choices.thickness);
    // Indexed by the value of Simplification, so the buttons must stand in the order None,
    // MaxError, MaxTriangles, and the value must be 0, 1 or 2.
    QRadioButton* const simplification[] = {m_everyPixel, m_withinError, m_atMostTriangles};
    simplification[static_cast<int>(choices.simplification)]->setChecked(true);
    m_maxError->setValue(choices.maxError);
    m_maxTriangles->setValue(choices.maxTriangles);
    m_band->setValue(choices.band);
    m_heightScaleOn->setChecked(choices.heightScaleOn);
    m_heightScale->setValue(choices.heightScale);
    m_noData->setCurrentIndex(choices.noDataHoles ? kNoDataHoles : kNoDataLowest);
    outputPathEdited();
    updateEnabled();
}

// Starts from the path as it stands, completed by outputPath(), or from a suggestion if there is
// none. The text changes only if a file was chosen.
void GenerateAsDialog::browse() {
    const QString start = outputPath().isEmpty() ? suggestedOutputPath(QString::fromStdString(m_input.base.FileName),
                                                                       m_fallbackFormat, m_lastFolder, true)
                                                 : outputPath();
    if (const auto chosen = chooseOutput(start, meshFileFilters().join(QStringLiteral(";;")))) {
        m_output->setText(*chosen);
    }
}

// Derives the fallback format, the note and the up axis from the typed text, so it has to run
// after each change of the path.
void GenerateAsDialog::outputPathEdited() {
    const QString typed = m_output->text().trimmed();
    const auto named = core::formatOfPath(typed.toStdString());
    const core::MeshFormat shown = named.value_or(m_fallbackFormat);
    // The last extension recognised becomes the fallback. After "hill.stl" is cut back to "hill",
    // STL is still the format, whatever it was before.
    if (named) {
        m_fallbackFormat = *named;
    }
    if (typed.isEmpty()) {
        m_formatNote->clear();
    } else if (named) {
        m_formatNote->setText(QStringLiteral("Format: %1").arg(describe(shown)));
    } else {
        m_formatNote->setText(
            QStringLiteral("No mesh extension: %1 is added (%2)").arg(meshExtension(shown), describe(shown)));
    }
    // A glTF file is always Y up; following the format saves a refusal. The axis it shows is the
    // format's, not the user's: another format brings the user's own back.
    const bool forced = shown == core::MeshFormat::Glb;
    // Acts only on entering or leaving glTF, so edits between other formats leave the box alone.
    // With Z chosen, a .glb name turns it to Y and sets the flag; a change to .stl clears the flag
    // and brings Z back from m_chosenUp.
    if (forced != m_upForced) {
        m_upForced = forced;
        const QSignalBlocker quiet(m_up);
        m_up->setCurrentIndex(forced || m_chosenUp == core::UpAxis::Y ? kUpY : kUpZ);
    }
}

void GenerateAsDialog::upPicked() {
    m_chosenUp = m_up->currentIndex() == kUpY ? core::UpAxis::Y : core::UpAxis::Z;
}

// Reads only the check boxes, radio buttons and the image kind, so it can be called at any time
// and has to be called after any of them changes. Disabled boxes keep their values.
void GenerateAsDialog::updateEnabled() {
    m_thickness->setEnabled(m_solid->isChecked());
    m_maxError->setEnabled(m_withinError->isChecked());
    m_maxTriangles->setEnabled(m_atMostTriangles->isChecked());
    m_heightScale->setEnabled(m_heightScaleOn->isChecked());
    m_band->setEnabled(m_input.raster);
    m_noData->setEnabled(m_input.raster);
    for (QSpinBox* box : {m_regionX, m_regionY, m_regionWidth, m_regionHeight}) {
        box->setEnabled(!m_wholeImage->isChecked());
    }
}

// Returns the first problem found, or an empty string. The checks build on each other: the folder
// has to exist before the file in it is looked at.
QString GenerateAsDialog::outputProblem() const {
    const QString path = outputPath();
    if (path.isEmpty()) {
        return QStringLiteral("Choose the output file");
    }
    const QFileInfo output(path);
    if (!output.absoluteDir().exists()) {
        return QStringLiteral("The folder %1 does not exist").arg(QDir::toNativeSeparators(output.absolutePath()));
    }
    if (output.isDir()) {
        return QStringLiteral("%1 is a folder: name a file in it").arg(QDir::toNativeSeparators(path));
    }
    // Something exists there that is neither a folder nor a file, such as a device or a pipe.
    if (output.exists() && !output.isFile()) {
        return QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path));
    }
    const std::string& image = m_input.base.FileName;
    // Compared by the core's file key and not by the typed text, the same way reloadMeshViewOf
    // recognises its file.
    if (!image.empty() && core::outputFileKey(path.toStdString()) == core::outputFileKey(image)) {
        return QStringLiteral("The output file %1 is the image itself: choose another name")
            .arg(QDir::toNativeSeparators(path));
    }
    return {};
}

// Empty means no objection, which includes an image size that is not known.
QString GenerateAsDialog::regionProblem() const {
    const QSize& size = m_input.imageSize;
    if (m_wholeImage->isChecked() || !size.isValid()) {
        return {};
    }
    // Sums are made in 64 bits, so two large box values cannot overflow. A region may touch the
    // edge: in an image 1000 wide, x 900 with width 100 gives 1000 and passes, width 101 gives
    // 1001 and is refused.
    const qint64 x = m_regionX->value();
    const qint64 y = m_regionY->value();
    const qint64 width = m_regionWidth->value();
    const qint64 height = m_regionHeight->value();
    if (x + width <= size.width() && y + height <= size.height()) {
        return {};
    }
    // The run's own words, told before any file is touched.
    return QStringLiteral("The region %1,%2,%3,%4 does not lie within the image of %5 x %6 pixels")
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(size.width())
        .arg(size.height());
}

// Tells the core which options are on, which params() alone cannot: there a thickness of 0 looks
// the same whether "solid" is off or is on with 0 in its box.
core::SettingSet GenerateAsDialog::switchedOn() const {
    // The dialog always states an axis.
    core::SettingSet on{core::Setting::Up};
    if (m_solid->isChecked()) {
        on.add(core::Setting::Solid);
    }
    if (m_withinError->isChecked()) {
        on.add(core::Setting::MaxError);
    }
    if (m_atMostTriangles->isChecked()) {
        on.add(core::Setting::MaxTriangles);
    }
    return on;
}

// Where the focus goes when the core refuses a setting. For an option with a number it is the
// number's box and not its switch; for the region it is the first of the four boxes.
QWidget* GenerateAsDialog::controlOf(core::Setting setting) const {
    switch (setting) {
    case core::Setting::Weld:
        return m_weld;
    case core::Setting::Solid:
        return m_thickness;
    case core::Setting::MaxError:
        return m_maxError;
    case core::Setting::MaxTriangles:
        return m_maxTriangles;
    case core::Setting::Band:
        return m_band;
    case core::Setting::ZScale:
        return m_heightScale;
    case core::Setting::NoDataHoles:
        return m_noData;
    case core::Setting::Region:
        return m_regionX;
    case core::Setting::Up:
        return m_up;
    default:
        // The window's own values and the texture are changed in the window.
        return nullptr;
    }
}

// Shows the reason and leads the user to the control. The dialog stays open because accept()
// returns right after. A null control leaves the focus where it is.
void GenerateAsDialog::refuse(const QString& message, QWidget* control) {
    m_problem->setText(message);
    m_problem->setVisible(true);
    if (control != nullptr) {
        control->setFocus(Qt::OtherFocusReason);
        // Covers whole number and decimal boxes alike, so the refused number can be typed over at
        // once. For other controls the cast gives null and they only get the focus.
        if (auto* box = qobject_cast<QAbstractSpinBox*>(control)) {
            box->selectAll();
        }
    }
}

// Checks the output, the image, the region and then the settings, and stops at the first problem.
// The dialog closes with a result only if none is found.
void GenerateAsDialog::accept() {
    if (const QString problem = outputProblem(); !problem.isEmpty()) {
        refuse(problem, m_output);
        return;
    }
    // No control is passed, since the image cannot be changed in this dialog.
    if (const std::string problem = core::imageFileProblem(m_input.base.FileName); !problem.empty()) {
        refuse(QStringLiteral("The image %1 cannot be read: %2")
                   .arg(QString::fromStdString(m_input.base.FileName), QString::fromStdString(problem)),
               nullptr);
        return;
    }
    if (const QString problem = regionProblem(); !problem.isEmpty()) {
        refuse(problem, m_regionX);
        return;
    }
    if (const auto problem = core::settingsProblem(params(), switchedOn())) {
        refuse(QString::fromStdString(core::problemText(*problem, windowSettingName)), controlOf(problem->setting));
        return;
    }
    // Removes the message of an earlier refused attempt.
    m_problem->clear();
    m_problem->setVisible(false);
    // Saved only once every check has passed, so a refused or cancelled dialog leaves the
    // remembered choices as they were.
    saveRunChoices(*m_settings, choices());
    QDialog::accept();
}

} // namespace ui
