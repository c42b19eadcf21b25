#pragma once

#include "PdfCreation.h"
#include "ReportAssembly.h"

#include <QDialog>

#include <memory>

class AppSettings;
class QCheckBox;
class QLabel;
class QPushButton;

/*
    "Print/Create Property Inspection Report": which parts of the open
    report to produce, and the way out to the preview, the printer and a
    PDF file.  The documents are built on the first of those and reused
    until an item or an option changes.  The rules live in ReportAssembly;
    this window binds the boxes to its choices.
*/
class TFQRMain : public QDialog
{
    Q_OBJECT
public:
    struct Context
    {
        ReportMacroSources sources; // data, settings, layout and report values
        Folders folders;
        PdfReportFacts facts;
        QString propertyAddress; // as the main window shows it
    };

    TFQRMain(const Context &context, AppSettings *settings, QWidget *parent = nullptr);
    ~TFQRMain() override;

    ReportAssembly *assembly() const { return m_assembly.get(); }
    ReportChoices choices() const;

    QCheckBox *CBox_CoverPage;
    QCheckBox *CBox_StandardSystems;
    QCheckBox *CBox_Sprinkler;
    QCheckBox *CBox_Pools;
    QCheckBox *CBox_Outbuildings;
    QCheckBox *CBox_Cooking;
    QCheckBox *CBox_GasLines;
    QCheckBox *CBox_Wells;
    QCheckBox *CBox_Septic;
    QCheckBox *CBox_SecurityOrVacuum;
    QCheckBox *CBox_FireProtectionOrOtherAppliances;
    QCheckBox *CBox_Summary;
    QCheckBox *CBox_WDI;
    QCheckBox *CBox_SuppressNPItems;
    QCheckBox *CBox_PrintAsTemplate;
    QLabel *Panel_Printer;
    QPushButton *Btn_PrinterSetup;
    QLabel *Panel_Template;
    QPushButton *Btn_PrintPreview;
    QPushButton *Btn_Print;
    QPushButton *Btn_CreatePDF;
    QPushButton *Btn_Close;
    QPushButton *Btn_Help;

    // "&Print...", "Pre&view" and "Create P&DF..." build first; false when
    // the build was cancelled or failed.
    bool buildReport();

protected:
    void done(int result) override;

private:
    void preview();
    void print();
    void createPdf();
    void standardSystemsClicked(bool checked);
    void setRunning(bool running);

    Context m_context;
    AppSettings *m_settings;
    std::unique_ptr<ReportAssembly> m_assembly;
    QList<QCheckBox *> m_optional;
    QWidget *m_options = nullptr;
};
