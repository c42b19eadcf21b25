#pragma once

#include <QString>

#include <compare>

/*
    The program's version: four numbers set by the build (major, minor,
    release, build) and the text users see.

    The text is major.minor followed by a release letter: a positive build
    number marks a beta and reads as a lower-case letter plus the build
    ("3.4.b3" for release 1, build 3); a build of 0 or less (a version file
    without one reads as -1) is a release and reads as an upper-case letter
    ("3.4.A" for release 1).

    Versions order by major, minor, release and build, the first
    difference deciding.
*/
struct VersionInfo
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;

    // The version of this executable.
    static VersionInfo current();

    QString versionText() const;
    // "major.minor"
    QString versionNumber() const;
    // A release's text ends in ".X": its second-to-last character is the dot.
    bool isBeta() const;

    friend auto operator<=>(const VersionInfo &, const VersionInfo &) = default;
    friend bool operator==(const VersionInfo &, const VersionInfo &) = default;
};
