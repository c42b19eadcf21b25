#pragma once

#include "FreshProfile.h"
#include "ProgramRun.h"
#include "ReportCatalogue.h"
#include "RichDocument.h"
#include "RichTextFormat.h"
#include "XbRecordEdit.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>

// A fresh installation whose program folder holds the report templates and
// the broken-link picture as the build installs them.
inline Folders::Sources profileWithTemplates(const QTemporaryDir &dir)
{
    const Folders::Sources sources = freshProfile(dir);
    const QString templates = sources.executableDir + QLatin1String("/Templates/");
    QDir().mkpath(templates);
    const QDir built(QStringLiteral(CPI_BIN_DIR "/Templates"));
    for (const QString &name : built.entryList(QDir::Files))
        QFile::copy(built.filePath(name), templates + name);
    QFile::copy(QStringLiteral(CPI_BIN_DIR "/BrokenLink.bmp"),
                sources.executableDir + QLatin1String("/BrokenLink.bmp"));
    return sources;
}

// The property state and report flags that open a report in a layout.
struct LayoutReport
{
    ReportCatalogue::Layout layout;
    const char *state;
    int flags;
};

inline const QList<LayoutReport> &layoutReports()
{
    using L = ReportCatalogue::Layout;
    static const QList<LayoutReport> list = {
        {L::XX, "NY", 0},  {L::TX, "TX", 0},     {L::OK, "OK", 0},    {L::AZ, "AZ", 0},
        {L::CAN, "ON", 0}, {L::TX7A1, "TX", 32}, {L::TX72, "TX", 64},
    };
    return list;
}

// A comment as the editor stores it: its paragraphs, the text in brackets
// linked to the summary.
inline QByteArray sampleComment(const QString &text)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            cursor.insertBlock();
        const QString &line = paragraphs.at(p);
        QTextCharFormat linked;
        linked.setProperty(RichText::LinkedText, true);
        qsizetype at = 0;
        while (at < line.size()) {
            const qsizetype open = line.indexOf(QLatin1Char('['), at);
            if (open < 0) {
                cursor.insertText(line.mid(at), QTextCharFormat());
                break;
            }
            cursor.insertText(line.mid(at, open - at), QTextCharFormat());
            const qsizetype close = line.indexOf(QLatin1Char(']'), open);
            cursor.insertText(line.mid(open + 1, close - open - 1), linked);
            at = close + 1;
        }
    }
    return document.toRtf();
}

// Every section of the report's layout inspected with a comment naming it
// ("Comment on Foundations."), the first section of each category deficient
// with a linked sentence, the last optional system not present; a cover
// note and a summary page that lists what needs repair.
inline void fillSampleReport(ProgramRun &run, ReportCatalogue::Layout layout)
{
    using namespace ReportCatalogue;
    XbTable &work = run.session()->work();
    work.first();
    XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
    for (int category = FirstSystemCategory; category <= LastSystemCategory; ++category) {
        const QList<Section> list = sections(layout, category);
        for (int i = 0; i < list.size(); ++i) {
            const QString title = list[i].text.mid(3);
            int flags = Inspected;
            QString text = QStringLiteral("Comment on ") + title + QLatin1Char('.');
            if (i == 0) {
                flags |= Deficient;
                text += QStringLiteral("\n[Repair needed at ") + title + QStringLiteral(".]");
            }
            if (category == OptionalSystems && i == list.size() - 1)
                flags = NotPresent;
            work.setText(list[i].flagField, sectionFlagsText(flags));
            work.setMemo(work.field(list[i].commentField), sampleComment(text));
        }
    }
    work.setMemo(work.field(QStringLiteral("CoverPage")),
                 sampleComment(QStringLiteral("Prepared for John Smith.")));
    work.setMemo(work.field(QStringLiteral("AddPages")),
                 sampleComment(QStringLiteral("Items in need of repair:\n<$INNEEDOFREPAIR:ALL>")));
    record.commit();
}
