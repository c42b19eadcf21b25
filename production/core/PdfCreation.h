#pragma once

#include "BuiltReport.h"
#include "PdfWriter.h"
#include "ReportPages.h"

#include <QList>
#include <QString>
#include <QStringList>

struct PdfCreationSettings;
class PageLayout;

// What the PDF dialog needs to know of the open report and the program.
struct PdfReportFacts
{
    QString reportNumber;
    QString streetNumber;
    QString streetName;
    QString firstClientLastName; // as the client display name rule gives them
    QString secondClientLastName;
    QString propertyAddress; // the address text shown in the main window
    QString inspectorFirstName;
    QString inspectorMI;
    QString inspectorLastName;
    QString programVersion;
};

/*
    The rules of the PDF dialogs, without a window: default file names, the
    user password list, the excluded fonts file, options from and to the
    settings, the outline of a report and the writing of report and prepared
    comments PDF files.
*/
namespace PdfCreation {

enum FileNameChoice { ReportNumberName = 0, PropertyAddressName = 1 };
// The choice as the settings keep it (0 or 1); anything else is the report
// number.
FileNameChoice fileNameChoice(int stored);

// The default file name: base from the report number or the street address,
// cleaned of characters a file name cannot hold, "DraftReport" when empty;
// in the folder and with the extension of the last PDF, else in the
// documents folder with ".pdf".
QString defaultBaseName(FileNameChoice choice, const PdfReportFacts &facts);
QString defaultFileName(FileNameChoice choice, const PdfReportFacts &facts, const QString &lastPDFExportFile,
                        const QString &documentsDir);
// A name without extension gets ".pdf" (after trimming).
QString withPdfExtension(const QString &fileName);

struct PasswordList
{
    QStringList entries;
    int selected = -1;
};
PasswordList userPasswordList(const QString &remembered, const PdfReportFacts &facts);

// "PDFExcludedFonts.txt" in dataRoot, created with the standard list when
// missing.  Throws CorvaneError when it can be neither read nor created.
QStringList loadExcludedFonts(const QString &dataRoot);
QString excludedFontsFileName(const QString &dataRoot);

// Settings to options: values out of range become their defaults, and the
// one-time compression update is applied (to `settings` as well).
PdfOptions optionsFromSettings(PdfCreationSettings &settings);
// Options back into the settings (the passwords and the outline flag are
// the caller's).
void storeOptions(const PdfOptions &options, PdfCreationSettings *settings);

PdfDocumentInfo reportInfo(const PdfReportFacts &facts);
PdfDocumentInfo preparedCommentsInfo(const PdfReportFacts &facts, const QString &subject);

struct OutlineEntry
{
    QString caption;
    QString bookmark;
    int parent; // index into the list, -1 for a top entry
    bool operator==(const OutlineEntry &) const = default;
};
// The bookmarks the outline points at, which the templates carry: the
// heading of a system category (0..5) and a section of it, in the order of
// the layout family's sections.
QString categoryBookmark(int category);
QString sectionBookmark(bool trecLayout, int category, int section);
// The outline of a report PDF of pages from..to.
QList<OutlineEntry> reportOutline(const BuiltReport &report,
                                  const std::array<int, BuiltReport::DocumentCount> &counts, int from,
                                  int to);

enum WriteResult { Written, BeginFailed, WriteFailed };
enum Outlines { WithoutOutlines, WithOutlines };
// The report pages from..to into fileName.  errorText gets the writer's
// message on failure.
WriteResult writeReport(const ReportPages &pages, int from, int to, const PdfOptions &options,
                        Outlines outlines, const QString &fileName, QString *errorText);
// Pages from..to of the prepared comments document (all of it when the
// range is the whole document).
WriteResult writeDocument(PageLayout *layout, int from, int to, const PdfOptions &options,
                          const QString &fileName, QString *errorText);

// The message shown when the file could not be begun.
QString beginErrorMessage(const QString &errorText);

} // namespace PdfCreation
