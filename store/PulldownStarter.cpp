/*
 * Turns the starter pulldown text into the defining names and each code's item list, then writes
 * them to a pulldown table. parse checks the bracketed headers by position against "0000" followed
 * by PulldownLists::codes(). read and builtIn wrap parse for files and for the compiled-in
 * resource.
 */
#include "PulldownStarter.h"

#include "CorvaneError.h"
#include "PulldownLists.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QFile>

namespace {

// Longer names and items are rejected, not cut.
constexpr int DescWidth = 50;
const QString DefiningParent = QStringLiteral("0000");

QString fourDigits(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

void append(XbTable &table, const QString &parent, int index, const QString &desc)
{
    XbRecordEdit record(table, XbRecordEdit::NewRecord);
    table.setText(QStringLiteral("Type"), QStringLiteral("1"));
    table.setText(QStringLiteral("Parent"), parent);
    table.setText(QStringLiteral("Index"), fourDigits(index));
    table.setText(QStringLiteral("Desc"), desc);
    record.commit();
}

} // namespace

PulldownStarter PulldownStarter::parse(const QByteArray &text, const QString &fileName)
{
    const QStringList expected = QStringList {DefiningParent} + PulldownLists::codes();
    PulldownStarter starter;
    QString current;
    // Splitting on LF alone leaves the CR of CRLF files, which the trim below removes.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    const auto fail = [&fileName](int line, const QString &what) {
        return CorvaneError(CorvaneError::FormatError, fileName,
                            QStringLiteral("Line %1: %2").arg(line).arg(what));
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const int number = i + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // A header without ']' gives an empty code and name, which the checks below reject.
            const QString code = close < 0 ? QString() : line.mid(1, close - 1).trimmed();
            const QString name = close < 0 ? QString() : line.mid(close + 1).trimmed();
            // Headers are checked by count: the n-th must carry expected[n], and a 25th fails with
            // "only 23 lists".
            if (starter.names.size() >= expected.size())
                throw fail(number, QStringLiteral("there are only %1 lists.").arg(expected.size() - 1));
            const QString want = expected.at(starter.names.size());
            if (code != want)
                throw fail(number, QStringLiteral("the list \"%1\" is expected here.").arg(want));
            if (name.isEmpty())
                throw fail(number, QStringLiteral("the list \"%1\" has no name.").arg(code));
            if (name.size() > DescWidth)
                throw fail(number, QStringLiteral("the name is longer than %1 characters.").arg(DescWidth));
            starter.names.append(name);
            current = code;
            continue;
        }
        // Items before the first header or under "0000" belong to no list.
        if (current.isEmpty() || current == DefiningParent)
            throw fail(number, QStringLiteral("an item stands outside a list."));
        if (line.size() > DescWidth)
            throw fail(number, QStringLiteral("the item is longer than %1 characters.").arg(DescWidth));
        starter.items[current].append(line);
    }
    // Names the first header not reached, e.g. after [0000], [0010] and [0020] the message asks
    // for "0030", reported at the last line.
    if (starter.names.size() != expected.size())
        throw fail(int(lines.size()),
                   QStringLiteral("the list \"%1\" is missing.").arg(expected.at(starter.names.size())));
    return starter;
}

PulldownStarter PulldownStarter::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::NotFoundError, fileName, file.errorString());
    return parse(file.readAll(), fileName);
}

const PulldownStarter &PulldownStarter::builtIn()
{
    // Runs once; on failure the empty starter is kept, so later calls neither retry nor warn
    // again.
    static const PulldownStarter starter = [] {
        try {
            return read(BuiltInFile);
        } catch (const CorvaneError &e) {
            qWarning("%s", e.what());
            return PulldownStarter();
        }
    }();
    return starter;
}

void PulldownStarter::write(XbTable &table) const
{
    for (int i = 0; i < names.size(); ++i)
        append(table, DefiningParent, i, names.at(i));
    for (const QString &code : PulldownLists::codes()) {
        // A code with no items writes nothing, since value() gives an empty list.
        const QStringList list = items.value(code);
        for (int i = 0; i < list.size(); ++i)
            append(table, code, i, list.at(i));
    }
}
