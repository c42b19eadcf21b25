/*
 * Decides whether a font family stored in a setting can be shown, and picks a replacement when it
 * cannot. A family counts as installed if the font database lists it, or if the table below maps
 * it to a metric-compatible family that is listed.
 */
#include "InstalledFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

struct Substitute
{
    const char *family;
    const char *compatible;
};

// Families whose metrics match, so text set in one lays out as in the other.
const Substitute MetricCompatible[] = {
    {"Arial", "Liberation Sans"},       {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"}, {"Helvetica", "Liberation Sans"},
    {"Times", "Liberation Serif"},      {"Courier", "Liberation Mono"},
};

// Fetches the whole family list on every call and compares names without regard to case.
bool hasFamily(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

} // namespace

namespace InstalledFonts {

bool isInstalled(const QString &family)
{
    // A blank or all-space name is never installed.
    if (family.trimmed().isEmpty())
        return false;
    if (hasFamily(family))
        return true;
    // Example: "helvetica" is not listed, but "Liberation Sans" is, so the name counts as
    // installed.
    for (const Substitute &s : MetricCompatible) {
        if (family.compare(QLatin1String(s.family), Qt::CaseInsensitive) == 0)
            return hasFamily(QLatin1String(s.compatible));
    }
    return false;
}

QString withFallback(const QString &family)
{
    if (isInstalled(family))
        return family;
    const QString courier = QStringLiteral("Courier New");
    // "Courier New" goes through isInstalled, so Liberation Mono also qualifies; "Arial" is
    // returned without any check.
    return isInstalled(courier) ? courier : QStringLiteral("Arial");
}

} // namespace InstalledFonts
