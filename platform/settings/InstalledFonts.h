#pragma once

#include <QString>

/*
    Whether a font name stored in a setting or a document can be shown.

    A font counts as installed when the font system knows the family, or
    resolves the name to a metric-compatible substitute (Liberation Sans,
    Serif and Mono stand in for Arial, Times New Roman and Courier New), so
    layouts made on Windows keep their line breaks.  Needs a QGuiApplication.
*/
namespace InstalledFonts {

bool isInstalled(const QString &family);

// The stored name when it is installed, else "Courier New", else "Arial".
QString withFallback(const QString &family);

} // namespace InstalledFonts
