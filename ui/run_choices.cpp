// The remembered choices of "Generate as…" in a QSettings store, read back strictly.
#include "ui/run_choices.h"

#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QVariant>

#include <cmath>
#include <optional>
#include <string>

namespace ui {

namespace {

const QString kGroup = QStringLiteral("generateAs");

// Spellings in the store, the first of each pair being the default's.
const char* const kSimplificationNames[] = {"none", "max-error", "max-triangles"};

// A missing key and a value that has no text form both give nullopt, so the readers below need one
// fallback path. Trimming lets a hand-edited " true " count as true.
std::optional<QString> text(const QSettings& settings, const char* key) {
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() || !value.canConvert<QString>()) {
        return std::nullopt;
    }
    return value.toString().trimmed();
}

// QVariant::toBool takes any other text as true; a damaged file must not switch options on.
bool readBool(const QSettings& settings, const char* key, bool fallback) {
    // An empty optional equals no string, so a missing key drops through to fallback. The match is
    // exact: "True" or "1" gives fallback too.
    const auto value = text(settings, key);
    if (value == QStringLiteral("true")) {
        return true;
    }
    if (value == QStringLiteral("false")) {
        return false;
    }
    return fallback;
}

double readNumber(const QSettings& settings, const char* key, double minimum, double maximum, double fallback) {
    const auto value = text(settings, key);
    // ok stays false for a missing key as well as for text that is no number, so one test covers
    // both. The limits themselves are allowed: with a minimum of 0, "0" is kept and "-1" gives
    // fallback.
    bool ok = false;
    const double number = value ? value->toDouble(&ok) : 0.0;
    return ok && std::isfinite(number) && number >= minimum && number <= maximum ? number : fallback;
}

int readWhole(const QSettings& settings, const char* key, int minimum, int maximum, int fallback) {
    const auto value = text(settings, key);
    bool ok = false;
    // Read in 64 bits and narrowed only after the range check, so the cast cannot change the
    // value: 3000000000 parses, exceeds every int maximum and gives fallback. "1.5" does not parse
    // as a whole number and gives it as well.
    const qlonglong number = value ? value->toLongLong(&ok) : 0;
    return ok && number >= minimum && number <= maximum ? static_cast<int>(number) : fallback;
}

} // namespace

// Each value is checked on its own, so one damaged entry does not cost the user the others. The
// group and keys must stay the same as in saveRunChoices.
RunChoices loadRunChoices(QSettings& settings) {
    const RunChoices defaults;
    RunChoices choices;
    settings.beginGroup(kGroup);
    if (const auto name = text(settings, "format")) {
        choices.format = core::formatNamed(name->toStdString()).value_or(defaults.format);
    }
    // A folder removed since the last session is dropped, which leaves outputFolder empty as if
    // there had been no output yet.
    if (const auto folder = text(settings, "outputFolder"); folder && QFileInfo(*folder).isDir()) {
        choices.outputFolder = *folder;
    }
    choices.normals = readBool(settings, "normals", defaults.normals);
    choices.uv = readBool(settings, "uv", defaults.uv);
    choices.weld = readBool(settings, "weld", defaults.weld);
    const auto up = text(settings, "up");
    // Only the exact text "y" departs from the default; "z", a missing key and unknown text all
    // end at defaults.up.
    choices.up = up == QStringLiteral("y") ? core::UpAxis::Y : defaults.up;
    choices.solid = readBool(settings, "solid", defaults.solid);
    choices.thickness = readNumber(settings, "thickness", 0.0, kMaxThickness, defaults.thickness);
    const auto simplification = text(settings, "simplification");
    // The position of a name is the enumerator's value: "max-triangles" at 2 becomes
    // Simplification::MaxTriangles. With no match the member keeps its initial None.
    for (int i = 0; i < 3; ++i) {
        if (simplification == QLatin1String(kSimplificationNames[i])) {
            choices.simplification = static_cast<Simplification>(i);
        }
    }
    choices.maxError = readNumber(settings, "maxError", 0.0, kMaxErrorLimit, defaults.maxError);
    choices.maxTriangles = readWhole(settings, "maxTriangles", 0, kMaxTrianglesLimit, defaults.maxTriangles);
    choices.band = readWhole(settings, "band", 0, kMaxBand, defaults.band);
    choices.heightScaleOn = readBool(settings, "heightScaleOn", defaults.heightScaleOn);
    choices.heightScale =
        readNumber(settings, "heightScale", -kHeightScaleLimit, kHeightScaleLimit, defaults.heightScale);
    const auto noData = text(settings, "noData");
    choices.noDataHoles = noData == QStringLiteral("holes") ? true : defaults.noDataHoles;
    settings.endGroup();
    return choices;
}

void saveRunChoices(QSettings& settings, const RunChoices& choices) {
    // The shortest text that reads back as the same double, so saving and loading returns an equal
    // number: 0.1 is stored as "0.1", without a tail of digits.
    const auto number = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("format"), QLatin1String(core::formatName(choices.format)));
    settings.setValue(QStringLiteral("outputFolder"), choices.outputFolder);
    settings.setValue(QStringLiteral("normals"), choices.normals);
    settings.setValue(QStringLiteral("uv"), choices.uv);
    settings.setValue(QStringLiteral("weld"), choices.weld);
    settings.setValue(QStringLiteral("up"), choices.up == core::UpAxis::Y ? QStringLiteral("y") : QStringLiteral("z"));
    settings.setValue(QStringLiteral("solid"), choices.solid);
    settings.setValue(QStringLiteral("thickness"), number(choices.thickness));
    // The enumerator indexes the name table, so a new one needs its name at the same position and
    // a higher bound in the loop of loadRunChoices.
    settings.setValue(QStringLiteral("simplification"),
                      QLatin1String(kSimplificationNames[static_cast<int>(choices.simplification)]));
    settings.setValue(QStringLiteral("maxError"), number(choices.maxError));
    settings.setValue(QStringLiteral("maxTriangles"), choices.maxTriangles);
    settings.setValue(QStringLiteral("band"), choices.band);
    settings.setValue(QStringLiteral("heightScaleOn"), choices.heightScaleOn);
    settings.setValue(QStringLiteral("heightScale"), number(choices.heightScale));
    settings.setValue(QStringLiteral("noData"),
                      choices.noDataHoles ? QStringLiteral("holes") : QStringLiteral("lowest"));
    settings.endGroup();
}

} // namespace ui
