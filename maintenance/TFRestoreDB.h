#pragma once

#include "ArchiveGroups.h"
#include "DatabaseRestore.h"

#include <QDialog>

class AppSettings;
class ArchiveJob;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class TMData;

/*
    "Restore Database": a recovery copy of the chosen groups into
    "cpi3_recover.zip", then the staged restore of DatabaseRestore, both by
    ArchiveJob on a worker thread with ProgressBar1, LabelStatus and a
    window-modal progress window.  Its Cancel stops the recovery copy or the
    extraction into the staging folder; once the renames have begun the
    restore runs to its end.

    A failure before any live file changed says so and asks nothing; a
    failure while replacing files offers the recovery copy.  The data
    module's tables are closed for the run and reopened afterwards when the
    report table was open when the dialog was made; after a restore of
    "Inspectors" the inspector table is upgraded and an old pulldown table
    converted first.  GUI thread.
*/
class TFRestoreDB : public QDialog
{
    Q_OBJECT

public:
    TFRestoreDB(TMData *data, AppSettings *settings, QWidget *parent = nullptr);
    ~TFRestoreDB() override;

    ArchiveGroups groups() const;
    bool isRunning() const;

    QLineEdit *Edit_RestoreFile = nullptr;
    QPushButton *Btn_Browse = nullptr;
    QCheckBox *CBox_PIReportsDB = nullptr;
    QCheckBox *CBox_Comments = nullptr;
    QCheckBox *CBox_CustomDict = nullptr;
    QCheckBox *CBox_Inspectors = nullptr;
    QCheckBox *cbBackupDB = nullptr;
    QLabel *LabelStatus = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Btn_Restore = nullptr;
    QPushButton *Btn_Close = nullptr;
    QPushButton *Btn_Help = nullptr;
    // The progress window of a running step; nullptr otherwise.
    QProgressDialog *progressWindow() const { return m_progressWindow; }

public Q_SLOTS:
    void Btn_RestoreClick();
    void Btn_BrowseClick();
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Edit_RestoreFileChange();
    void beginStep(const QString &status);
    void endStep();
    void recoveryOffer(bool recoveryCopyMade, const QString &reason);
    void cleanUp();

    TMData *m_data;
    AppSettings *m_settings;
    ArchiveJob *m_job = nullptr;
    QProgressDialog *m_progressWindow = nullptr;
    bool m_reportTableWasOpen = false;
    bool m_inspectorTableWasOpen = false;
};
