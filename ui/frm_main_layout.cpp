// Tfrm_Main's stored layout: the window's properties and every control with its place and limits.
#include "ui/frm_main.h"

#include "core/surfaces.h"
#include "ui/error_box.h"
#include "ui/widgets/image_view.h"
#include "ui/widgets/int_spin_box.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <iterator>

namespace ui {

namespace {

// Both the fixed size and the centring at the end of createControls use these pixels. The right
// column ends at 384 + 94 = 478 and the lowest label at 272 + 16 = 288, so a larger control needs
// a larger window.
constexpr int kClientWidth = 488;
constexpr int kClientHeight = 295;

// The window is the Qt parent and deletes the control, so the plain pointers handed out must not
// be deleted elsewhere.
template <typename Control>
Control* place(QWidget* window, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(window);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Labels keep their box, show one line at its top and let the window's background through.
QLabel* label(QWidget* window, const char* name, int left, int top, int width, const char* caption,
              Qt::Alignment horizontal = Qt::AlignLeft) {
    auto* control = place<QLabel>(window, name, left, top, width, 16);
    control->setText(QLatin1String(caption));
    control->setAlignment(horizontal | Qt::AlignTop);
    return control;
}

// Each value box shares one column, 384 to 478; only the top differs, in steps of 28.
IntSpinBox* spinBox(QWidget* window, const char* name, int top, core::ValueRange range, int value) {
    auto* control = place<IntSpinBox>(window, name, 384, top, 94, 24);
    // A Qt spin box clamps a value to the limits in force, so the range has to come before the
    // value.
    control->setRange(range.minimum, range.maximum);
    control->setValue(value);
    return control;
}

} // namespace

// Fills the control members that connectHandlers, createMoreControls and generateAs use, so it
// must run before them.
void Tfrm_Main::createControls() {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(QStringLiteral("Terrafold by Vemlok"));
    // A fixed client area, and a title bar with the system menu, minimise and close only.
    setFixedSize(kClientWidth, kClientHeight);
    // CustomizeWindowHint drops the default title bar, so each wanted part has to be named;
    // maximise stays out, as the size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(silver);
    setAutoFillBackground(true);
    // Child controls inherit the window's font. A size in pixels keeps the text in step with boxes
    // that are also laid out in pixels.
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);

    // Created in tab order, so that the focus chain starts with "Open".
    btn_OpenFile = place<QPushButton>(this, "btn_OpenFile", 280, 184, 94, 48);
    btn_OpenFile->setText(QStringLiteral("Open"));
    btn_Process = place<QPushButton>(this, "btn_Process", 384, 184, 94, 48);
    btn_Process->setText(QStringLiteral("Generate"));
    // Enter presses the focused button, as Space does.
    btn_OpenFile->setAutoDefault(true);
    btn_Process->setAutoDefault(true);
    prgbr_Progress = place<QProgressBar>(this, "prgbr_Progress", 280, 240, 198, 24);
    prgbr_Progress->setRange(0, 100);
    prgbr_Progress->setValue(0);
    prgbr_Progress->setTextVisible(false);
    prgbr_Progress->setFocusPolicy(Qt::NoFocus);
    // The values of a run with nothing set, within the limits of the first surface, the plane.
    const core::GenerationParams defaults;
    spedt_U = spinBox(this, "spedt_U", 40, core::kExtentRange, defaults.U);
    spedt_V = spinBox(this, "spedt_V", 68, core::kExtentRange, defaults.V);
    spedt_Hmin = spinBox(this, "spedt_Hmin", 96, core::kHeightRange, defaults.Hmin);
    spedt_Hmax = spinBox(this, "spedt_Hmax", 124, core::kHeightRange, defaults.Hmax);
    spedt_R = spinBox(this, "spedt_R", 152, core::kRadiusRange, defaults.R);
    // Hidden together with lbl_R while the plane is the chosen surface; the two have to be shown
    // and hidden as a pair.
    spedt_R->setVisible(false);
    cmbmx_SurfType = place<QComboBox>(this, "cmbmx_SurfType", 384, 8, 94, 24);
    // Items go in in row order, so a combo index is also a row index. The selection below and
    // generateAs, which stores currentIndex() as SurfType, both depend on that.
    for (const core::SurfaceRow& row : core::kSurfaceRows) {
        cmbmx_SurfType->addItem(QLatin1String(row.item));
    }
    cmbmx_SurfType->setCurrentIndex(core::Plane);

    img_File = place<ImageView>(this, "img_File", 8, 8, 256, 256);
    lbl_Info = label(this, "lbl_Info", 8, 272, 256, "", Qt::AlignHCenter);
    lbl_Surface = label(this, "lbl_Surface", 280, 12, 94, "Surface type");
    lbl_U = label(this, "lbl_U", 280, 41, 94, core::kSurfaceRows[core::Plane].captionU);
    lbl_V = label(this, "lbl_V", 280, 69, 94, core::kSurfaceRows[core::Plane].captionV);
    lbl_Hmin = label(this, "lbl_Hmin", 280, 97, 94, "Height (min)");
    lbl_Hmax = label(this, "lbl_Hmax", 280, 125, 94, "Height (max)");
    lbl_R = label(this, "lbl_R", 280, 153, 94, "Radius");
    lbl_R->setVisible(false);
    lbl_Progress = label(this, "lbl_Progress", 280, 272, 198, "", Qt::AlignHCenter);
    // Starts from the label's own palette, so only the text colour changes.
    QPalette red = lbl_Progress->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lbl_Progress->setPalette(red);

    // The combo box is created after the spin boxes and comes last here too. A hidden spedt_R
    // keeps its place in the chain; Qt passes over it until it is shown.
    QWidget* const tabOrder[] = {btn_OpenFile, btn_Process, spedt_U, spedt_V,
                                 spedt_Hmin,   spedt_Hmax,  spedt_R, cmbmx_SurfType};
    // Links neighbours in pairs, so eight controls need seven calls and the loop starts at 1.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    btn_OpenFile->setFocus();

    // Without a primary screen the position is left to the platform.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // Half the client size is taken off the centre; the frame is not counted. An available
        // area of 1920 x 1080 at 0,0 has its centre at 959,539, which gives 715,392.
        move(desktop.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

// Needs the controls and m_preview to exist. With this as context, the connections end with the
// window.
void Tfrm_Main::connectHandlers() {
    connect(btn_OpenFile, &QPushButton::clicked, this, [this] { guarded(this, [this] { btn_OpenFileClick(); }); });
    connect(btn_Process, &QPushButton::clicked, this, [this] { guarded(this, [this] { btn_ProcessClick(); }); });
    // activated, not currentIndexChanged: only the user's pick applies a surface row.
    connect(cmbmx_SurfType, &QComboBox::activated, this, [this] { guarded(this, [this] { cmbmx_SurfTypeSelect(); }); });
    // The inner lambda holds picture by reference, which is valid only while the slot is running,
    // so guarded must not put the call off.
    connect(m_preview, &PreviewLoader::loaded, this,
            [this](const Picture& picture) { guarded(this, [&] { showPreview(picture); }); });
    connect(m_preview, &PreviewLoader::failed, this, &Tfrm_Main::previewFailed);
}

} // namespace ui
