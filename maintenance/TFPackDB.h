#pragma once

#include "PackAndRepair.h"

#include <QDialog>

class AppSettings;
class GlobalSettings;
class PackAndRepairJob;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TMData;

/*
    "Pack and Repair Database Tables": runs PackAndRepairJob on the data
    module's folders and shows its progress and log.

    The data module's tables are closed when a run starts (the job opens
    each table exclusively with its own objects on a worker thread); on
    close they are reopened only when the report table was open when the
    dialog was made, so a caller that had closed them keeps them closed.
    In auto-start mode the run starts when the dialog is first shown and
    the dialog closes with the OK result when it ends.  While a run is
    going the dialog cannot be closed; Abort stops it at the next record.
    GUI thread.
*/
class TFPackDB : public QDialog
{
    Q_OBJECT

public:
    TFPackDB(TMData *data, AppSettings *settings, GlobalSettings *global, QWidget *parent = nullptr);
    ~TFPackDB() override;

    void setAutoStart(bool autoStart) { m_autoStart = autoStart; }
    bool autoStart() const { return m_autoStart; }
    // The last run completed: the caller forgets an abnormal end of the
    // previous run.
    bool completed() const;
    bool isRunning() const;

    QLabel *Label1 = nullptr;
    QLabel *Label_Table = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label_RecCount = nullptr;
    QPlainTextEdit *Memo_RepairHistory = nullptr;
    QCheckBox *CBox_RewriteMemos = nullptr;
    QCheckBox *CBox_DeleteUnusedImages = nullptr;
    QPushButton *Btn_Abort = nullptr;
    QPushButton *Btn_Start = nullptr;
    QPushButton *Btn_Close = nullptr;
    QPushButton *Btn_Help = nullptr;

public Q_SLOTS:
    void Btn_StartClick();
    void Btn_AbortClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CBox_RewriteMemosClick();
    void runEnded(PackAndRepair::Result result);

    TMData *m_data;
    AppSettings *m_settings;
    GlobalSettings *m_global;
    PackAndRepairJob *m_job = nullptr;
    bool m_reportTableWasOpen = false;
    bool m_closedTables = false;
    bool m_autoStart = false;
    bool m_shown = false;
    bool m_busyCursor = false;
};
