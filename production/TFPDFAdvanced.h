#pragma once

#include "PdfWriter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

/*
    "Advanced PDF Creation Properties": shows and edits the PDF options the
    creation dialog holds.  OK puts them back into options(); nothing goes to
    the settings here.
*/
class TFPDFAdvanced : public QDialog
{
    Q_OBJECT
public:
    TFPDFAdvanced(const PdfOptions &options, bool createOutlines, QWidget *parent = nullptr);

    PdfOptions options() const { return m_options; }
    bool createOutlines() const { return m_createOutlines; }

    // The combo rows and the values they stand for.
    static int pageViewOfRow(int row, bool createOutlines);
    static int rowOfPageView(int view);
    static int fontModeOfRow(int row);
    static int rowOfFontMode(int mode);

    QCheckBox *CBox_ConvertJPEG;
    QCheckBox *CBox_Thumbnail;
    QCheckBox *CBox_Outline;
    QComboBox *Combo_PageView;
    QComboBox *Combo_FontMode;
    QRadioButton *RBtn_CompNone;
    QRadioButton *RBtn_CompRunLength;
    QRadioButton *RBtn_CompDeflate;
    QRadioButton *RBtn_CompFastDeflate;
    QRadioButton *RBtn_EncBinNone;
    QRadioButton *RBtn_EncBinAscii85;
    QRadioButton *RBtn_EncBinHex;
    QLineEdit *Edit_Producer;
    QLineEdit *Edit_Author;
    QLineEdit *Edit_Title;
    QLineEdit *Edit_Subject;
    QLineEdit *Edit_Keywords;
    QCheckBox *CBox_EncryptPDFFile;
    QLineEdit *Edit_PswdOwner;
    QLineEdit *Edit_PswdUser;
    QCheckBox *CBox_AllowPrinting;
    QCheckBox *CBox_AllowCopying;
    QCheckBox *CBox_AllowChange;
    QRadioButton *RBtn_40bit;
    QRadioButton *RBtn_128bit;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_Help;

private:
    void Btn_OKClick();

    PdfOptions m_options;
    bool m_createOutlines;
    QWidget *m_securityPanel;
};
