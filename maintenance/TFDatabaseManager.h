#pragma once

#include <QDialog>

#include <functional>

class AppSettings;
class GlobalSettings;
class QLabel;
class QPushButton;
class TMData;

/*
    "Database Manager": one button per whole-database operation, each with
    its explanation.  Pack/Repair opens TFPackDB and Export TFExportFields
    (both leave the reload-needed flag as it was).  Backup, Restore, Merge
    and Merge V2 open dialogs that other parts of the program provide: each
    button stays disabled until its dialog is installed with
    setBackupDialog(), setRestoreDialog(), setMergeDialog() or
    setMergeV2Dialog(); after Restore, Merge or Merge V2 has closed,
    whatever its outcome, reloadNeeded() is true.  Each dialog is created
    when its button is pressed and destroyed when it closes.  GUI thread.
*/
class TFDatabaseManager : public QDialog
{
    Q_OBJECT

public:
    // Shows an operation's dialog modally over `parent` and returns when it
    // has closed.
    using OperationDialog = std::function<void(QWidget *parent)>;

    TFDatabaseManager(TMData *data, AppSettings *settings, GlobalSettings *global, QWidget *parent = nullptr);
    ~TFDatabaseManager() override;

    void setBackupDialog(const OperationDialog &dialog);
    void setRestoreDialog(const OperationDialog &dialog);
    void setMergeDialog(const OperationDialog &dialog);
    void setMergeV2Dialog(const OperationDialog &dialog);

    bool reloadNeeded() const { return m_reloadNeeded; }

    QLabel *Label1 = nullptr;
    QPushButton *Btn_PackRepair = nullptr;
    QLabel *Label_Packup = nullptr;
    QPushButton *Btn_Backup = nullptr;
    QLabel *Label_Backup = nullptr;
    QPushButton *Btn_Restore = nullptr;
    QLabel *Label_Restore = nullptr;
    QPushButton *Btn_Merge = nullptr;
    QLabel *Label_Merge = nullptr;
    QPushButton *Btn_MergeV2 = nullptr;
    QLabel *Label_MergeV2 = nullptr;
    QPushButton *Btn_Export = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Btn_Close = nullptr;
    QPushButton *Btn_Help = nullptr;

public Q_SLOTS:
    void Btn_PackRepairClick();
    void Btn_BackupClick();
    void Btn_RestoreClick();
    void Btn_MergeClick();
    void Btn_MergeV2Click();
    void Btn_ExportClick();

private:
    TMData *m_data;
    AppSettings *m_settings;
    GlobalSettings *m_global;
    OperationDialog m_backup;
    OperationDialog m_restore;
    OperationDialog m_merge;
    OperationDialog m_mergeV2;
    bool m_reloadNeeded = false;
};
