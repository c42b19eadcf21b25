/*
 * Turns a stored picture reference into a path to an existing file, falling back to the
 * broken-link file.
 */
#include "ReportPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace ReportPictures {

QString resolvedFile(const QString &stored, const Expander &expand, const QString &brokenLinkFile)
{
    // Without an expander the stored text is used as it stands; an empty result gives the
    // broken-link file.
    QString name = expand ? expand(stored) : stored;
    if (name.isEmpty())
        return brokenLinkFile;
    // Backslashes are turned into slashes before the path is tested.
    name = QDir::fromNativeSeparators(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    static const QRegularExpression sketch(QStringLiteral("\\.ax[2-9]$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = sketch.match(name);
    if (match.hasMatch()) {
        const QString base = name.left(match.capturedStart());
        const QString jpeg = base + QStringLiteral(".jpg");
        // "a.AX3" tries "a.jpg", and otherwise takes "a.wmf" without testing it; the isFile check
        // below may still give the broken-link file.
        name = QFileInfo::exists(jpeg) ? jpeg : base + QStringLiteral(".wmf");
    }
    const QFileInfo file(name);
    return file.isFile() ? file.filePath() : brokenLinkFile;
}

PageLayout::PictureProvider provider(const Expander &expand, const QString &brokenLinkFile)
{
    return [expand, brokenLinkFile](const QString &stored) {
        // Only the file is provided; the image is left null.
        return PagePicture {resolvedFile(stored, expand, brokenLinkFile), QImage()};
    };
}

} // namespace ReportPictures
