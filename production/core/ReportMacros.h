#pragma once

#include "Inspectors.h"
#include "ReportCatalogue.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppSettings;
class QObject;
class QTextDocument;
class TMData;

// One ticked inspection service of the open report, in list order.
struct ReportService
{
    QString description;
    qint64 fee = 0; // ten-thousandths of the currency unit
    bool taxable = false;
};

/*
    Where the report tokens take their values from.  The working records
    (DSet_PropDBWork, DSet_WDIWork) stand on the open report; the realtor
    and agent tables are read through `data` as well.  The template
    documents and the custom parts come from the caller, which holds the
    template tables and the prepared comments library.
*/
struct ReportMacroSources
{
    enum CustomPart { CustomTitlePageHeader, CustomFooter, CustomDisclaimer, CustomInspectionDetails };

    TMData *data = nullptr;
    const AppSettings *settings = nullptr;
    ReportCatalogue::Layout layout = ReportCatalogue::Layout::XX;
    QString reportNumber; // CurrentReportNumber
    InspectorDetails inspector; // the current inspector and the supervising one
    InspectorDetails wdiInspector; // read while the WDI report is expanded
    QList<ReportService> services;
    QStringList paymentTypes; // the entries FeePayType points into
    double taxRate = 0; // the rate in memory for the open report, a fraction
    QString dataRoot; // $INCRTFFILE names are relative to it
    QDate today = QDate::currentDate();
    // A document of the layout's template root by NodeIndex (100, 200..203);
    // empty when it is missing.
    std::function<QByteArray(int nodeIndex)> templateDocument;
    // The first comment of a custom part's folder; empty when it has none.
    std::function<QByteArray(CustomPart part)> customPart;
    // Messages raised while expanding are shown with this as their window.
    QObject *window = nullptr;
};

/*
    The tokens of report templates and comments: text in angle brackets
    ("<$CLIENT>", "<FndFlg>", "<!FndCmt>", "<$LINKEDTEXT:ALL>") replaced
    by the value it names when a report document is built.

    A token becomes plain text in the token's own character format, rich
    text (whole paragraphs, pictures and tables, themselves searched for
    tokens), or nothing; a name no rule knows stays as written.  Section
    check-box rows and the automatic summary are tokens too.

    One object serves one build: the counters ($NEXTCAT, $NEXTSECT), the
    empty-comment mark read by the spacing tokens and the realtor and agent
    records looked up once live here.  GUI thread (QTextDocument).
*/
class ReportMacros
{
public:
    explicit ReportMacros(const ReportMacroSources &sources);
    ~ReportMacros();

    // "Create Report As Worksheet": client tokens give nothing, check-box
    // rows show empty boxes.
    void setWorksheet(bool worksheet);
    // Before each build: the category counter to 0, the section counter to
    // 64 ("A" comes next), the empty-comment mark to 0.
    void resetCounters();
    // While on, every paragraph a memo token inserts is kept together.
    void setKeepMark(bool keep);
    // While on, inspector tokens read the WDI report's inspector.
    void setWdiDocument(bool wdi);

    // Expands every token of the part in place.  Tokens inside inserted
    // rich text are expanded too, to a bounded depth: a comment that names
    // itself does not recurse for ever.
    void expand(QTextDocument *part);

private:
    class Private;
    std::unique_ptr<Private> d;
};
