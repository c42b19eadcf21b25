#pragma once

#include "BuiltReport.h"
#include "RichDocument.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

// A document of `pages` pages whose page k (1-based) starts with the text
// "<name> k"; `bookmark` is put at its start when given.
std::unique_ptr<RichDocument> pagedDocument(const QString &name, int pages,
                                            const QString &bookmark = QString(),
                                            const QByteArray &extraBody = QByteArray());

// A built report of documents with the given page counts (0: none).
struct TestReport
{
    std::array<std::unique_ptr<RichDocument>, BuiltReport::DocumentCount> owned;
    BuiltReport report;
};
std::unique_ptr<TestReport> testReport(const std::array<int, BuiltReport::DocumentCount> &counts);

// Page count and text of each page of a PDF file (through libqpdf).
int pdfPageCount(const QString &fileName);
