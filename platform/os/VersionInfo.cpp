/*
 * Builds the version from the build's macros and turns it into the text users see; isBeta() reads
 * that text back rather than the numbers.
 */
#include "VersionInfo.h"

#include "CorvaneVersion.h"

VersionInfo VersionInfo::current()
{
    return {CORVANE_VERSION_MAJOR, CORVANE_VERSION_MINOR, CORVANE_VERSION_RELEASE, CORVANE_VERSION_BUILD};
}

QString VersionInfo::versionNumber() const
{
    return QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

QString VersionInfo::versionText() const
{
    QString text = versionNumber() + QLatin1Char('.');
    // Release 2 gives 'c' with a build number and 'B' without.
    if (build > 0)
        text += QChar(char16_t(97 + release)) + QString::number(build);
    else
        text += QChar(char16_t(64 + release));
    return text;
}

bool VersionInfo::isBeta() const
{
    const QString text = versionText();
    return text.size() < 2 || text.at(text.size() - 2) != QLatin1Char('.');
}
