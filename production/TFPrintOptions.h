#pragma once

#include "PrintPlan.h"

#include <QDialog>

class AppSettings;
class QLabel;
class PageRangeEdits;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

/*
    "Print Options": the page range, pages per sheet, copies and collation
    of a print run.  Pages per sheet is remembered while the program runs,
    the copies until resetCopies() (the report production dialog calls it
    when it opens), the collation in "CollateStyle" (written on OK).
*/
class TFPrintOptions : public QDialog
{
    Q_OBJECT
public:
    TFPrintOptions(int totalPages, AppSettings *settings, QWidget *parent = nullptr);

    PrintPlan::Request request() const;
    static void resetCopies();

    QRadioButton *RBtn_AllPages;
    QRadioButton *RBtn_Pages;
    QLineEdit *Edit_From;
    QLineEdit *Edit_To;
    QRadioButton *RBtn_One;
    QRadioButton *RBtn_Two;
    QRadioButton *RBtn_Four;
    QSpinBox *SpinEdit_Copies;
    QRadioButton *RBtn_NoCollate;
    QRadioButton *RBtn_Collate;
    QRadioButton *RBtn_RCollate;
    QLabel *Image_Collate;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Help;

    // The print run after OK: the sheets drawn on the printer.  Shows the
    // busy cursor; false (after a message) when the printer failed.
    static bool printReport(QWidget *parent, const ReportPages &pages, const PrintPlan::Request &request,
                            QPrinter *printer);
    // "&Print..." of the report production dialog: the options, then the
    // print run on the program's printer.  False when cancelled or failed.
    static bool run(QWidget *parent, const ReportPages &pages, AppSettings *settings);

private:
    void Btn_OKClick();
    void updateCollatePicture();

    int m_total;
    AppSettings *m_settings;
    PageRangeEdits *m_range;
};
