#pragma once

#include "ArchiveGroups.h"

#include <QDialog>

class AppSettings;
class ArchiveJob;
class QCheckBox;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class TMData;

/*
    "Backup Database": the chosen groups of the data module's database
    written into one ZIP archive by ArchiveJob on a worker thread, with
    ProgressBar1 and a window-modal progress window whose Cancel stops the
    write and leaves the old archive.

    The data module's tables are closed while the archive is written and
    reopened afterwards when the report table was open when the dialog was
    made.  A backup that included "Report Database" sets
    "ClientsWithNewData" to 0; clientsCountReset() tells the caller to let
    the open report be counted again at its next save.  GUI thread.
*/
class TFBackupDB : public QDialog
{
    Q_OBJECT

public:
    TFBackupDB(TMData *data, AppSettings *settings, QWidget *parent = nullptr);
    ~TFBackupDB() override;

    // The drive text of the spanning rule: a removable drive A: or B:.
    static bool spansDisks(const QString &fileName, const QString &dataRoot);
    ArchiveGroups groups() const;
    bool clientsCountReset() const { return m_clientsCountReset; }
    bool isRunning() const;

    QLineEdit *Edit_BackupFile = nullptr;
    QPushButton *Btn_Browse = nullptr;
    QCheckBox *CBox_PIReportsDB = nullptr;
    QCheckBox *CBox_Comments = nullptr;
    QCheckBox *CBox_CustomDict = nullptr;
    QCheckBox *CBox_Inspectors = nullptr;
    QPushButton *Btn_Backup = nullptr;
    QPushButton *Btn_Close = nullptr;
    QPushButton *Btn_Help = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // The progress window of a running backup; nullptr otherwise.
    QProgressDialog *progressWindow() const { return m_progressWindow; }

public Q_SLOTS:
    void Btn_BackupClick();
    void Btn_BrowseClick();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TMData *m_data;
    AppSettings *m_settings;
    ArchiveJob *m_job = nullptr;
    QProgressDialog *m_progressWindow = nullptr;
    bool m_reportTableWasOpen = false;
    bool m_clientsCountReset = false;
};
