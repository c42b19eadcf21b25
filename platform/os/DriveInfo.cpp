/*
 * Names and classifies the drive or volume a path lies on: Windows code uses drive letters, UNC
 * shares and GetDriveTypeW, and other systems use mount points and file-system names from
 * QStorageInfo.
 */
#include "DriveInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace DriveInfo {

QString driveOf(const QString &path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    // For example "c:/data/x" becomes "c:"; the letter's case is kept, which is why sameDrive
    // ignores case.
    if (native.size() >= 2 && native.at(1) == QLatin1Char(':') && native.at(0).isLetter())
        return native.left(2);
    if (native.startsWith(QLatin1String("\\\\"))) {
        // For example \\srv\share\dir splits into srv, share and dir and yields \\srv\share; a
        // server with no share yields an empty string.
        const QStringList parts = native.mid(2).split(QLatin1Char('\\'));
        if (parts.size() >= 2)
            return QLatin1String("\\\\") + parts[0] + QLatin1Char('\\') + parts[1];
    }
    return QString();
#else
    if (!QDir::isAbsolutePath(path))
        return QString();
    QString existing = QDir::cleanPath(path);
    // Climbs to the nearest existing ancestor, since QStorageInfo needs a path that exists; the
    // root is its own parent, which stops the loop.
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    return QStorageInfo(existing).rootPath();
#endif
}

DriveType driveType(const QString &drive)
{
#ifdef Q_OS_WIN
    QString root = drive;
    // GetDriveTypeW expects a root with a trailing backslash, so "C:" is passed as "C:\".
    if (!root.endsWith(QLatin1Char('\\')))
        root += QLatin1Char('\\');
    switch (GetDriveTypeW(reinterpret_cast<LPCWSTR>(root.utf16()))) {
    case DRIVE_REMOVABLE:
        return RemovableDrive;
    case DRIVE_FIXED:
        return FixedDrive;
    case DRIVE_REMOTE:
        return RemoteDrive;
    case DRIVE_CDROM:
        return OpticalDrive;
    case DRIVE_RAMDISK:
        return RamDrive;
    default:
        return UnknownDrive;
    }
#else
    const QStorageInfo volume(drive);
    if (!volume.isValid())
        return UnknownDrive;
    const QByteArray type = volume.fileSystemType();
    if (type.startsWith("nfs") || type == "cifs" || type == "smb3" || type.startsWith("fuse.sshfs"))
        return RemoteDrive;
    if (type == "tmpfs" || type == "ramfs")
        return RamDrive;
    if (type == "iso9660" || type == "udf")
        return OpticalDrive;
    // Any other valid file system, including ones not recognised here, counts as fixed.
    return FixedDrive;
#endif
}

bool sameDrive(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

} // namespace DriveInfo
