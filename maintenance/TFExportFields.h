#pragma once

#include <QDialog>

class AppSettings;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TMData;

/*
    "Export Database Data": the 63 data items to tick, the file to write and
    the button that writes one line per report through DataExport.  The
    file name and the ticks come from the settings the first time the
    dialog is shown and are written back only after an export that
    completed.  While an export runs, ProgressBar1 and a progress window
    with Cancel show how far it is; Cancel or a failure leave the file that
    was there before.  Changes no table.  GUI thread.
*/
class TFExportFields : public QDialog
{
    Q_OBJECT

public:
    TFExportFields(TMData *data, AppSettings *settings, QWidget *parent = nullptr);
    ~TFExportFields() override;

    QGroupBox *Group_FieldSelection = nullptr;
    QListWidget *CheckList_Fields = nullptr;
    QPushButton *Btn_SelectAll = nullptr;
    QPushButton *Btn_SelectNone = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit_ExportFile = nullptr;
    QPushButton *Btn_Browse = nullptr;
    QPushButton *Btn_ExportData = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Btn_Close = nullptr;
    QPushButton *Btn_Help = nullptr;

    // The save dialog of Browse, while it is shown (for tests).
    QFileDialog *saveDialog() const { return m_saveDialog; }

public Q_SLOTS:
    void Btn_ExportDataClick();
    void Btn_BrowseClick();
    void Btn_SelectAllClick();
    void Btn_SelectNoneClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateExportButton();
    QList<bool> ticks() const;

    TMData *m_data;
    AppSettings *m_settings;
    QFileDialog *m_saveDialog = nullptr;
    bool m_shown = false;
};
