#pragma once

#include "ReportCatalogue.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <optional>

class TMData;

/*
    The template tables of one report layout, "DB_ReportSections_<code>"
    (a folder tree) and "DB_ReportHeadings_<code>" (the rich-text
    documents), open for as long as the object lives.

    Folders and documents are addressed by their parent folder and their
    NodeIndex.  The layout's template root is the child 0 of the top-level
    folder 10; its systems folder is its child 0, whose children 0 to 5 are
    the categories.  Engine errors are thrown as CorvaneError naming the
    table.
*/
class ReportTemplates
{
public:
    enum Document {
        TitlePage = 0,
        Disclaimer = 100,
        InspectionDetails = 200, // to 203
        CoverPage = 1000,
        CountedCoverPage = 1001,
        SummaryPages = 9000,
    };

    ReportTemplates(TMData *data, ReportCatalogue::Layout layout);
    ~ReportTemplates();

    // Empty when the tables have no such folder.
    QString templateRoot() const { return m_root; }
    QString systemsFolder() const { return m_systems; }
    QString childFolder(const QString &parent, int nodeIndex) const;

    // The RTF of a document, empty for a null memo; nothing when the
    // document is missing.
    std::optional<QByteArray> document(const QString &folder, int nodeIndex) const;
    // A document of the template root; empty when missing or empty.
    QByteArray rootDocument(int nodeIndex) const;

private:
    Q_DISABLE_COPY(ReportTemplates)
    QVariantList key(const QString &code, int nodeIndex) const;

    TMData *m_data;
    QString m_root;
    QString m_systems;
    int m_indexWidth = 4;
};
