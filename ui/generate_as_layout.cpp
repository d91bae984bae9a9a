// The controls of "Generate as…": the output row and the mesh, simplification and raster groups.
#include "ui/generate_as_dialog.h"

#include "core/surfaces.h"
#include "ui/widgets/number_spin_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace ui {

namespace {

// Builds the dialog's widgets and stores those needed later in member pointers, which are null
// until then. createControls drives the work: it has the output row and the three groups built,
// adds the problem label and the buttons, and last links the tab order, which needs its controls
// to exist already. Controls start without a parent and get one when the layout holding them
// belongs to a widget; from then on Qt deletes them with the dialog. What the user changes reaches
// the class's other methods through the signals connected along the way.
template <typename Control, typename... Args>
Control* named(const char* name, Args&&... args) {
    auto* control = new Control(std::forward<Args>(args)...);
    control->setObjectName(QLatin1String(name));
    return control;
}

// Sets the range at once, because a new QSpinBox stops at 99 and would cut a larger value down to
// that.
QSpinBox* spinBox(const char* name, int minimum, int maximum) {
    auto* box = named<QSpinBox>(name);
    box->setRange(minimum, maximum);
    return box;
}

} // namespace

// Needs m_input to be set beforehand, since createRasterGroup takes the region's limits and some
// tooltips from it.
void GenerateAsDialog::createControls() {
    setWindowTitle(QStringLiteral("Generate as"));
    auto* top = new QFormLayout;
    createOutputRow(top);
    auto* groups = new QGridLayout;
    groups->addWidget(createMeshGroup(), 0, 0);
    groups->addWidget(createSimplificationGroup(), 1, 0);
    // Row 0, column 1, two rows high: the raster group stands beside both groups on the left.
    groups->addWidget(createRasterGroup(), 0, 1, 2, 1);

    m_problem = named<QLabel>("problem");
    m_problem->setWordWrap(true);
    QPalette red = m_problem->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_problem->setPalette(red);
    // A hidden label takes no room in the layout, so there is no gap above the buttons until a
    // message is shown.
    m_problem->setVisible(false);

    m_buttons = named<QDialogButtonBox>("buttons", QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &GenerateAsDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &GenerateAsDialog::reject);

    // Constructed on the dialog, this layout passes the widgets of the layouts added to it to the
    // dialog. That must come before the tab order, because setTabOrder links only widgets of the
    // same window.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(groups);
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);

    // Top to bottom, then the group on the right; OK and Cancel, made last, follow.
    QWidget* const tabOrder[] = {m_output,      m_browse,          m_normals,      m_uv,         m_weld,
                                 m_up,          m_solid,           m_thickness,    m_everyPixel, m_withinError,
                                 m_maxError,    m_atMostTriangles, m_maxTriangles, m_band,       m_heightScaleOn,
                                 m_heightScale, m_noData,          m_wholeImage,   m_regionX,    m_regionY,
                                 m_regionWidth, m_regionHeight};
    // Starts at 1 because each step links a control to the one before it: 22 controls give 21
    // links, the first from m_output to m_browse. A control left out of the list keeps whatever
    // place Qt gave it.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}

void GenerateAsDialog::createOutputRow(QFormLayout* form) {
    m_output = named<QLineEdit>("outputPath");
    m_output->setMinimumWidth(360);
    m_browse = named<QPushButton>("browse", QStringLiteral("&Browse…"));
    // Push buttons in a dialog are auto-default, so Enter would open the file dialog while this
    // one has the focus; now it goes to the dialog's default button.
    m_browse->setAutoDefault(false);
    connect(m_browse, &QPushButton::clicked, this, &GenerateAsDialog::browse);
    // textChanged also fires when code sets the text, unlike textEdited, so outputPathEdited runs
    // for a path that was not typed as well.
    connect(m_output, &QLineEdit::textChanged, this, &GenerateAsDialog::outputPathEdited);
    auto* row = new QHBoxLayout;
    row->addWidget(m_output, 1);
    row->addWidget(m_browse);
    auto* label = new QLabel(QStringLiteral("&Output file:"));
    // The buddy receives the focus when the label's underlined letter is pressed; a label has no
    // use for its "&" without one.
    label->setBuddy(m_output);
    form->addRow(label, row);
    m_formatNote = named<QLabel>("formatNote");
    form->addRow(QString(), m_formatNote);
}

QWidget* GenerateAsDialog::createMeshGroup() {
    auto* group = new QGroupBox(QStringLiteral("Mesh"));
    auto* form = new QFormLayout(group);
    m_normals = named<QCheckBox>("normals", QStringLiteral("Vertex &normals"));
    m_uv = named<QCheckBox>("uv", QStringLiteral("&Texture coordinates"));
    m_weld = named<QCheckBox>("weld", QStringLiteral("&Weld the seam of a full turn and the poles"));
    m_weld->setToolTip(QStringLiteral("Cylinder or sphere with U value 360, sphere with V value 180"));
    form->addRow(m_normals);
    form->addRow(m_uv);
    form->addRow(m_weld);
    // The order of the items fixes their indexes, 0 for Z up and 1 for Y up, so a new item put
    // before them would shift both.
    m_up = named<QComboBox>("up");
    m_up->addItem(QStringLiteral("Z up (as made)"));
    m_up->addItem(QStringLiteral("Y up (as engines expect)"));
    m_up->setToolTip(QStringLiteral("A glTF binary (GLB) file is always Y up"));
    // Connected after the items are added: the first addItem moves the index from -1 to 0, which
    // would otherwise call upPicked as if the user had picked an axis.
    connect(m_up, &QComboBox::currentIndexChanged, this, &GenerateAsDialog::upPicked);
    auto* upLabel = new QLabel(QStringLiteral("&Up axis:"));
    upLabel->setBuddy(m_up);
    form->addRow(upLabel, m_up);
    m_solid = named<QCheckBox>("solid", QStringLiteral("&Solid, base thickness:"));
    m_thickness = named<NumberSpinBox>("thickness", 0.0, kMaxThickness);
    m_thickness->setToolTip(QStringLiteral("How far the flat base lies below the lowest point, in model units"));
    // The check box takes the place of the row's label, so the thickness sits right beside the
    // switch it belongs to.
    form->addRow(m_solid, m_thickness);
    connect(m_solid, &QCheckBox::toggled, this, &GenerateAsDialog::updateEnabled);
    return group;
}

// The grid belongs to the group box, so adding the three radio buttons makes them its children,
// and Qt keeps radio buttons with one parent mutually exclusive. Moving one to another parent
// would break that. None is checked here.
QWidget* GenerateAsDialog::createSimplificationGroup() {
    auto* group = new QGroupBox(QStringLiteral("Simplification"));
    auto* grid = new QGridLayout(group);
    m_everyPixel = named<QRadioButton>("everyPixel", QStringLiteral("Every &pixel (none)"));
    m_withinError = named<QRadioButton>("withinError", QStringLiteral("&Keep every pixel within"));
    m_maxError = named<NumberSpinBox>("maxError", 0.0, kMaxErrorLimit);
    m_maxError->setToolTip(QStringLiteral("Maximum error, in the mesh's height units"));
    m_atMostTriangles = named<QRadioButton>("atMostTriangles", QStringLiteral("&At most"));
    m_maxTriangles = spinBox("maxTriangles", 0, kMaxTrianglesLimit);
    grid->addWidget(m_everyPixel, 0, 0, 1, 3);
    grid->addWidget(m_withinError, 1, 0);
    grid->addWidget(m_maxError, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("of the mesh")), 1, 2);
    grid->addWidget(m_atMostTriangles, 2, 0);
    grid->addWidget(m_maxTriangles, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("triangles")), 2, 2);
    // One change of choice toggles two buttons, the old one off and the new one on, so
    // updateEnabled runs twice and must bear repeated calls.
    for (QRadioButton* choice : {m_everyPixel, m_withinError, m_atMostTriangles}) {
        connect(choice, &QRadioButton::toggled, this, &GenerateAsDialog::updateEnabled);
    }
    return group;
}

QWidget* GenerateAsDialog::createRasterGroup() {
    auto* group = new QGroupBox(QStringLiteral("Heights from the image"));
    auto* form = new QFormLayout(group);
    m_band = spinBox("band", 0, kMaxBand);
    // The special text replaces the number at the box's minimum: 0 reads as this text, while 1
    // reads as "1".
    m_band->setSpecialValueText(QStringLiteral("The only band / the colour"));
    auto* bandLabel = new QLabel(QStringLiteral("Ban&d:"));
    bandLabel->setBuddy(m_band);
    form->addRow(bandLabel, m_band);

    m_heightScaleOn = named<QCheckBox>("heightScaleOn", QStringLiteral("&Height scale:"));
    // The range is symmetric, so a scale may be negative and turn the relief over: with Height
    // (min) 10 and scale -2, a value of 3 gives 10 - 6 = 4.
    m_heightScale = named<NumberSpinBox>("heightScale", -kHeightScaleLimit, kHeightScaleLimit);
    form->addRow(m_heightScaleOn, m_heightScale);
    auto* scaleNote =
        new QLabel(QStringLiteral("On: height = Height (min) + scale × value.\n"
                                  "Off: the values span Height (min) to Height (max)."));
    // Disabled only to draw the note in grey; it has no member pointer, so it stays that way.
    scaleNote->setEnabled(false);
    form->addRow(QString(), scaleNote);
    connect(m_heightScaleOn, &QCheckBox::toggled, this, &GenerateAsDialog::updateEnabled);

    m_noData = named<QComboBox>("noData");
    m_noData->addItem(QStringLiteral("Take the lowest height"));
    m_noData->addItem(QStringLiteral("Leave holes"));
    auto* noDataLabel = new QLabel(QStringLiteral("Pi&xels without data:"));
    noDataLabel->setBuddy(m_noData);
    form->addRow(noDataLabel, m_noData);

    // A known image limits the region to its pixels; an unknown one to what a run can take.
    const bool known = m_input.imageSize.isValid() && !m_input.imageSize.isEmpty();
    const int width = known ? m_input.imageSize.width() : core::kValueLimit;
    const int height = known ? m_input.imageSize.height() : core::kValueLimit;
    m_wholeImage = named<QCheckBox>("wholeImage", QStringLiteral("Whole &image"));
    // A region is at least 2 pixels a side, so its corner stops 2 short of the edge: a width of
    // 100 gives Left 0 to 98 and Width 2 to 100. std::max keeps the limits in order for a 1-pixel
    // side, giving 0 to 0 and 2 to 2. Each box is bounded alone, so Left 98 with Width 100 can
    // still be entered.
    m_regionX = spinBox("regionX", 0, std::max(0, width - 2));
    m_regionY = spinBox("regionY", 0, std::max(0, height - 2));
    m_regionWidth = spinBox("regionWidth", 2, std::max(2, width));
    m_regionHeight = spinBox("regionHeight", 2, std::max(2, height));
    // Without this the size would start at its minimum, 2 x 2; with the corner at 0, 0 it starts
    // at the largest region allowed.
    m_regionWidth->setValue(m_regionWidth->maximum());
    m_regionHeight->setValue(m_regionHeight->maximum());
    auto* corner = new QHBoxLayout;
    auto* size = new QHBoxLayout;
    const struct {
        QHBoxLayout* row;
        const char* caption;
        QSpinBox* box;
    } parts[] = {{corner, "Left", m_regionX},
                 {corner, "Top", m_regionY},
                 {size, "Width", m_regionWidth},
                 {size, "Height", m_regionHeight}};
    for (const auto& part : parts) {
        part.row->addWidget(new QLabel(QLatin1String(part.caption)));
        part.row->addWidget(part.box, 1);
    }
    form->addRow(QStringLiteral("Region:"), m_wholeImage);
    form->addRow(QString(), corner);
    form->addRow(QString(), size);
    connect(m_wholeImage, &QCheckBox::toggled, this, &GenerateAsDialog::updateEnabled);

    // Only tooltips differ for a BMP. The controls are made for it too, so the member pointers and
    // the tab order hold for either kind of image.
    if (!m_input.raster) {
        // A BMP has one value per pixel and a value at every pixel; its scale and region apply.
        m_band->setToolTip(QStringLiteral("A BMP has one value per pixel"));
        m_noData->setToolTip(QStringLiteral("A BMP has a value at every pixel"));
    }
    return group;
}

} // namespace ui
