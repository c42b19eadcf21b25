#pragma once

#include <QString>

/*
    The program's version: four numbers set by the build (major, minor,
    release, build) and the text users see.

    The text is major.minor followed by a release letter: a build number
    other than 0 marks a beta and reads as a lower-case letter plus the
    build ("3.4.b3" for release 1, build 3), a release build reads as an
    upper-case letter ("3.4.A" for release 1).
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
};
