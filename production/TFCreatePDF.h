#pragma once

#include "PdfCreation.h"

#include <QDialog>

#include <memory>

class AppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class PageRangeEdits;
class QLineEdit;
class QPushButton;
class QRadioButton;
class PageLayout;
class ReportPages;

/*
    "Create Adobe Acrobat PDF File": file name, page range and user password
    of a report PDF (report mode) or of the prepared comments report.  The
    options come from the settings and go back to them only after a file was
    written.  Every message goes through MessageService.
*/
class TFCreatePDF : public QDialog
{
    Q_OBJECT
public:
    enum Mode { ReportMode, PreparedCommentsMode };

    struct Context
    {
        const ReportPages *report = nullptr; // report mode
        PageLayout *preparedComments = nullptr; // prepared-comments mode
        QString preparedCommentsSubject; // the folder or comment chosen
        PdfReportFacts facts;
        QString dataRoot; // where "PDFExcludedFonts.txt" lives
        QString documentsDir; // with a trailing separator
    };

    TFCreatePDF(Mode mode, const Context &context, AppSettings *settings, QWidget *parent = nullptr);
    ~TFCreatePDF() override;

    Mode mode() const { return m_mode; }
    PdfOptions options() const { return m_options; }
    bool createOutlines() const { return m_createOutlines; }
    QStringList excludedFonts() const { return m_options.excludedFonts; }
    int totalPages() const { return m_total; }

    QLineEdit *Edit_FileName;
    QPushButton *Btn_Browse;
    QRadioButton *RBtn_AllPages;
    QRadioButton *RBtn_Pages;
    QLineEdit *Edit_From;
    QLineEdit *Edit_To;
    QCheckBox *CBox_Encrypt;
    QComboBox *Combo_UserPswd;
    QLabel *lblUseReportNumber;
    QLabel *lblUsePropertyAddress;
    QPushButton *Btn_Advanced;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Help;

public Q_SLOTS:
    void Btn_OKClick();
    void Btn_AdvancedClick();
    void lblUseReportNumberClick();
    void lblUsePropertyAddressClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUserPasswordText(const QString &password);
    void useDefaultName(int choice);

    Mode m_mode;
    Context m_context;
    AppSettings *m_settings;
    std::unique_ptr<PdfCreationSettings> m_stored; // as read when the dialog opened
    PdfOptions m_options;
    bool m_createOutlines = true;
    bool m_passwordTyped = false;
    int m_total = 0;
    PageRangeEdits *m_range;
};
