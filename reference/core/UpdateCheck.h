#pragma once

#include "HttpFetch.h"
#include "VersionInfo.h"

#include <QObject>
#include <QUrl>

/*
    Asks the maker's web server for the current version and compares it
    with this program's.

    The version file is text in INI form:

        [CorvanePI]
        MajorVersion=3
        MinorVersion=4
        Maintenance=1      ; the release
        Build=2

    read leniently: names of section and keys in any case, a byte order
    mark, CR LF or LF, blank and comment lines (";" or "#"), blanks around
    "=" and quotes around a value.  A key that is missing or whose value is
    not a whole number reads as -1; the first of a repeated key counts.

    start() returns at once; the check ends exactly once with finished(),
    Aborted when abort() or the owner's deletion cut it short (deletion
    emits nothing).  Lives on the GUI thread; no nested event loop.
*/
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    enum Status {
        Unreachable, // no complete answer came
        NoVersionInformation, // an answer without the section or without MajorVersion
        NewerAvailable,
        UpToDate,
        Aborted,
    };
    Q_ENUM(Status)

    struct Outcome
    {
        Status status = Unreachable;
        VersionInfo program;
        VersionInfo available; // as read; meaningful from NoVersionInformation on
        // The message the user is shown; empty for Aborted.
        QString messageText() const;
    };

    explicit UpdateCheck(const VersionInfo &program, QObject *parent = nullptr);

    // For tests; HttpFetch::DefaultTransferTimeout otherwise.
    void setTransferTimeout(int milliseconds);

    void start(const QUrl &versionFile);
    void abort();
    bool isRunning() const;

    // How the fetch ended, and why when it failed (for a log).
    HttpFetch::Status fetchStatus() const;
    QString fetchErrorText() const;

    static VersionInfo parseVersionFile(const QByteArray &bytes);
    static Outcome compare(const VersionInfo &program, const VersionInfo &available);

Q_SIGNALS:
    void finished(const UpdateCheck::Outcome &outcome);

private:
    void fetchFinished(HttpFetch::Status status);

    VersionInfo m_program;
    HttpFetch m_fetch;
};
