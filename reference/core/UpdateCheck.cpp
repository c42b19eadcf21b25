/*
 * Fetches a version file over HTTP, parses it into a VersionInfo and reports how it compares with
 * the running program's version. start() hands the URL to the owned HttpFetch; its finished signal
 * reaches fetchFinished(), which turns the fetch status into an Outcome and emits finished().
 * parseVersionFile() and compare() are static and work without a fetch.
 */
#include "UpdateCheck.h"

#include <QStringDecoder>

namespace {

const QString SectionName = QStringLiteral("CorvanePI");

// Trims, strips one matching pair of double or single quotes and the blanks inside them, and reads
// base 10; anything else, an empty value included, gives -1. E.g. ' "12" ' gives 12, "12a" gives
// -1.
int wholeNumber(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2
        && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
        value = value.mid(1, value.size() - 2).trimmed();
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : -1;
}

} // namespace

UpdateCheck::UpdateCheck(const VersionInfo &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
{
    // Connected once here, so the end of every fetch reaches fetchFinished().
    connect(&m_fetch, &HttpFetch::finished, this, &UpdateCheck::fetchFinished);
}

void UpdateCheck::setTransferTimeout(int milliseconds)
{
    m_fetch.setTransferTimeout(milliseconds);
}

void UpdateCheck::start(const QUrl &versionFile)
{
    m_fetch.start(versionFile);
}

void UpdateCheck::abort()
{
    m_fetch.abort();
}

bool UpdateCheck::isRunning() const
{
    return m_fetch.isRunning();
}

HttpFetch::Status UpdateCheck::fetchStatus() const
{
    return m_fetch.status();
}

QString UpdateCheck::fetchErrorText() const
{
    return m_fetch.errorText();
}

void UpdateCheck::fetchFinished(HttpFetch::Status status)
{
    Outcome outcome;
    outcome.program = m_program;
    // Only a Completed fetch is parsed; Aborted is kept apart, and every other fetch status counts
    // as Unreachable.
    if (status == HttpFetch::Aborted) {
        outcome.status = Aborted;
    } else if (status != HttpFetch::Completed) {
        outcome.status = Unreachable;
    } else {
        // compare() sets program itself, so replacing the whole outcome still carries it.
        outcome = compare(m_program, parseVersionFile(m_fetch.body()));
    }
    Q_EMIT finished(outcome);
}

VersionInfo UpdateCheck::parseVersionFile(const QByteArray &bytes)
{
    // UTF-8 unless a byte order mark says otherwise; the numbers are ASCII
    // in every one of them.
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding);
    QString text = decode(bytes);
    // A leading U+FEFF left in the text is dropped so a section header on the first line still
    // begins with "[".
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    // -1 marks every key not yet read; compare() treats a negative major as no version
    // information.
    VersionInfo v {-1, -1, -1, -1};
    // fields, names and seen run in parallel, indexes 0 to 3.
    int *const fields[] = {&v.major, &v.minor, &v.release, &v.build};
    const char *const names[] = {"MajorVersion", "MinorVersion", "Maintenance", "Build"};
    bool seen[4] = {};
    bool inSection = false;
    // CR LF first, then any lone CR, become LF, so splitting on LF covers all three line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A header turns inSection on only when the name between "[" and the first "]" is the
        // section; any other header, or one without "]", turns it off and the keys after it are
        // ignored.
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            inSection =
                close > 0 && line.mid(1, close - 1).trimmed().compare(SectionName, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines outside the section, without "=", or with "=" first (an empty key) are skipped.
        if (!inSection || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        for (int i = 0; i < 4; ++i) {
            // seen keeps the first occurrence even when its value reads as -1; a later repeat
            // changes nothing.
            if (!seen[i] && key.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
                seen[i] = true;
                *fields[i] = wholeNumber(line.mid(equals + 1));
            }
        }
    }
    return v;
}

UpdateCheck::Outcome UpdateCheck::compare(const VersionInfo &program, const VersionInfo &available)
{
    Outcome outcome;
    outcome.program = program;
    outcome.available = available;
    // A negative major, from a missing or unreadable key, means no version information whatever
    // the other fields hold.
    if (available.major < 0)
        outcome.status = NoVersionInformation;
    else if (available > program)
        outcome.status = NewerAvailable;
    else
        outcome.status = UpToDate;
    return outcome;
}

QString UpdateCheck::Outcome::messageText() const
{
    switch (status) {
    case Unreachable:
        return QStringLiteral("Could not retrieve the version information from Corvane Computer Solutions.  "
                              "Please check your internet connection and try again.");
    case NoVersionInformation:
        return QStringLiteral("Could not retrieve the version information for the CorvanePI application from "
                              "Corvane Computer Solutions.  Please try again later.");
    case NewerAvailable:
        return QStringLiteral("There is a newer version of CorvanePI available.\n\nYour version: %1\n"
                              "Current Version: %2\n\nDo you want to visit Corvane's website now?")
            .arg(program.versionText(), available.versionText());
    case UpToDate:
        return QStringLiteral("You have the most current version of CorvanePI available.");
    // Aborted has no message and falls through to the empty string.
    case Aborted:
        break;
    }
    return QString();
}
