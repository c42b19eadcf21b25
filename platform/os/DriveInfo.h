#pragma once

#include <QString>

/*
    The drive a path lies on, as the backup window compares and classifies
    it.  On Windows a drive is a letter with colon ("C:") or the server and
    share of a network path ("\\server\share"); elsewhere it is the mount
    point of the volume holding the path (or its nearest existing folder).
*/
namespace DriveInfo {

enum DriveType {
    UnknownDrive,
    RemovableDrive,
    FixedDrive,
    RemoteDrive,
    OpticalDrive,
    RamDrive,
};

// The drive of an absolute path; empty when it names none (a relative
// path on Windows).
QString driveOf(const QString &path);
// The type of a drive as driveOf() gives it, with or without a trailing
// separator.
DriveType driveType(const QString &drive);
// Whether two drive texts name the same drive (letter case does not count
// on Windows).
bool sameDrive(const QString &a, const QString &b);

} // namespace DriveInfo
