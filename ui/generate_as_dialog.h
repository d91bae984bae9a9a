// "Generate as…": the output file, mesh, simplification and raster choices of one run.
#pragma once

#include "core/generation.h"
#include "core/settings.h"
#include "ui/generate_as_input.h"
#include "ui/mesh_output.h"
#include "ui/run_choices.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSettings;
class QSpinBox;

namespace ui {

class NumberSpinBox;

// The name the window and this dialog give setting: "U value", "Solid thickness".
std::string windowSettingName(core::Setting setting);

class GenerateAsDialog : public QDialog {
    Q_OBJECT

public:
    // Remembers its choices in the application's settings.
    explicit GenerateAsDialog(const GenerateAsInput& input, QWidget* parent = nullptr);
    // Remembers them in settings, which must outlive the dialog.
    GenerateAsDialog(const GenerateAsInput& input, QSettings& settings, QWidget* parent = nullptr);
    ~GenerateAsDialog() override;

    // The run to start once accepted: base with OutputPath, Mesh and Raster set.
    core::GenerationParams params() const;
    // The output file as it will be written: the path typed or chosen, with the format's
    // extension added when it has none the formats know.
    QString outputPath() const;
    core::MeshFormat format() const;

    RunChoices choices() const;
    void setChoices(const RunChoices& choices);

    // Asks for the output file; tests put their own answer here. Default: QFileDialog save dialog.
    std::function<std::optional<QString>(const QString& suggested, const QString& filter)> chooseOutput;

    // Accepts only choices that can make a mesh; otherwise says why and focuses the control to change.
    void accept() override;

private:
    void createControls();
    void createOutputRow(QFormLayout* form);
    QWidget* createMeshGroup();
    QWidget* createSimplificationGroup();
    QWidget* createRasterGroup();
    void browse();
    void outputPathEdited();
    void upPicked();
    void updateEnabled();
    // The reason the output file cannot be written, with the control to change; empty when it can.
    QString outputProblem() const;
    QString regionProblem() const;
    core::SettingSet switchedOn() const;
    QWidget* controlOf(core::Setting setting) const;
    void refuse(const QString& message, QWidget* control);

    GenerateAsInput m_input;
    std::unique_ptr<QSettings> m_ownSettings;
    QSettings* m_settings = nullptr;
    // The format of a path without a known extension: the last one the path or the save dialog named.
    core::MeshFormat m_fallbackFormat = core::MeshFormat::Obj;
    QString m_lastFolder;
    // The user's own axis; a GLB shows Y up without making it the choice.
    core::UpAxis m_chosenUp = core::UpAxis::Z;
    bool m_upForced = false;

    QLineEdit* m_output = nullptr;
    QPushButton* m_browse = nullptr;
    QLabel* m_formatNote = nullptr;
    QCheckBox* m_normals = nullptr;
    QCheckBox* m_uv = nullptr;
    QCheckBox* m_weld = nullptr;
    QComboBox* m_up = nullptr;
    QCheckBox* m_solid = nullptr;
    NumberSpinBox* m_thickness = nullptr;
    QRadioButton* m_everyPixel = nullptr;
    QRadioButton* m_withinError = nullptr;
    NumberSpinBox* m_maxError = nullptr;
    QRadioButton* m_atMostTriangles = nullptr;
    QSpinBox* m_maxTriangles = nullptr;
    QSpinBox* m_band = nullptr;
    QCheckBox* m_heightScaleOn = nullptr;
    NumberSpinBox* m_heightScale = nullptr;
    QComboBox* m_noData = nullptr;
    QCheckBox* m_wholeImage = nullptr;
    QSpinBox* m_regionX = nullptr;
    QSpinBox* m_regionY = nullptr;
    QSpinBox* m_regionWidth = nullptr;
    QSpinBox* m_regionHeight = nullptr;
    QLabel* m_problem = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace ui
