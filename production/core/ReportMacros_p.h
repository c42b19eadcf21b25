#pragma once

//
//  Not API: the parts of ReportMacros shared by its source files.
//
//  ReportMacros.cpp      token syntax, the walk over a part, plain and rich
//                        output, the token table
//  ReportSummary.cpp     section check-box rows and the automatic summary
//

#include "ReportMacros.h"
#include "TMData.h"

#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;
class RichDocument;
class XbTable;

// A token as written between its brackets, taken apart.
struct ReportToken
{
    QString written; // the text between "<" and ">"
    QString name; // upper case
    QString parameter; // upper case; rawParameter keeps its case
    QString rawParameter;
    bool hasParameter = false; // a ":" was written
    QString textFormat = QStringLiteral("%s");
    bool money = true; // number format "%m"; false: "%f"
    bool paragraphMode = false; // "!"
    bool generalFont = false; // "#"
    QString initialText; // after "~"
};

namespace ReportText {

ReportToken parseToken(const QString &written);
// A value put through a text format holding one "%s".
QString applyTextFormat(const QString &format, const QString &value);
// A postal code with a hyphen and nothing in characters 7 to 10 is cut to
// its first five characters.
QString zipRule(const QString &code);
// Ten-thousandths as money ("%m") or as a plain number with two decimals.
QString money(qint64 tenThousandths, bool currency);
// amount × rate in ten-thousandths, rounded half to even.
qint64 tax(qint64 amount, double rate);
QString roman(int number);
// Auto-summary numbering: 0 none, 1 letters, 2 Roman, 3 decimal; with ". ".
QString numbered(int style, int number);

} // namespace ReportText

class ReportMacros::Private
{
public:
    explicit Private(const ReportMacroSources &sources);

    // Rich tokens nest this deep; a rich token found deeper stays as
    // written, so a comment that names itself ends.
    static constexpr int MaxDepth = 8;

    void expandDocument(QTextDocument *document, int depth);

    // --- output --------------------------------------------------------
    enum ValueKind {
        PlainValue, // trimmed
        ClientValue, // trimmed; nothing in worksheet mode
        UntrimmedClientValue,
    };
    // Each returns the position after what it wrote.
    int putPlain(QTextCursor &token, const ReportToken &t, const QString &value, ValueKind kind);
    int putText(QTextCursor &token, const QString &text);
    int putLiteral(QTextCursor &token);
    // A memo's RTF (or old plain text) by the rich insertion rule; a
    // memo too deep to expand leaves the token as written.
    int putMemo(QTextCursor &token, const ReportToken &t, const QByteArray &memo, int depth);
    int putMemoField(QTextCursor &token, const ReportToken &t, XbTable &table, const QString &field,
                     int depth);
    enum InsertFlag {
        ShiftIndents = 0x1, // by the indents of the token's paragraph
        EndWithBreak = 0x2,
        LinkedFilter = 0x4, // in linked-text mode only the linked text goes in
        OwnFirstParagraph = 0x8, // a token alone at its paragraph's start gives
                                 // it the content's first paragraph format
    };
    int insertRich(QTextCursor &token, const ReportToken &t, const QTextDocument *content, int flags);

    // --- the token table (ReportMacros.cpp) -------------------------------
    int expandToken(QTextCursor &token, const ReportToken &t, int depth);

    // --- ReportSummary.cpp ------------------------------------------------
    static bool isFlagField(const QString &upperName);
    int putCheckBoxRow(QTextCursor &token, const QString &flagField);
    int putSummary(QTextCursor &token, const ReportToken &t, int depth);

    // --- sources ----------------------------------------------------------
    XbTable *work() const;
    QString workText(const QString &field) const;
    const PreferenceSettings &preferences() const;
    const InspectorDetails &inspector() const { return wdi ? sources.wdiInspector : sources.inspector; }

    ReportMacroSources sources;
    bool worksheet = false;
    bool keep = false;
    bool wdi = false;
    bool linkedMode = false;
    int categoryCounter = 0;
    int sectionCounter = 64;
    bool lastMemoEmpty = false; // the mark E of the spacing tokens

    // Looked up once per object.
    bool feesComputed = false;
    qint64 subtotal = 0;
    qint64 taxAmount = 0;
    TMData::RealtorDetails realtors[2];
    TMData::AgentDetails agents[2];
    QSet<QString> failedFiles; // $INCRTFFILE files already warned about
};
