#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;
class ReportList;
class Workspace;

/*
    "Inspection Reports": every report in a list, narrowed by one lookup
    criterion, and the commands on the selected one: open (OK or a double
    click), a new blank report, a clone, lock, unlock, delete and export.
    Ending with OK leaves the report to open as the session's current
    report number; any other end leaves the number as it was.
*/
class TFReportFolders : public QDialog
{
    Q_OBJECT
public:
    explicit TFReportFolders(Workspace *workspace, QWidget *parent = nullptr);
    ~TFReportFolders() override;

    ReportList *reportList() const { return m_list; }
    // The stored number of the selected report, empty when none.
    QString selectedReport() const;
    void selectReport(const QString &reportNumber);

    void Btn_ShowMatchingClick();
    void Btn_NewReportClick();
    void Btn_CloneClick();
    void Btn_LockClick();
    void Btn_UnlockClick();
    void Btn_DeleteClick();
    void accept() override;
    void done(int result) override;

private:
    QLineEdit *lookupBox(const char *name, const QString &label, int maxLength);
    void lookupEdited(QLineEdit *box, const QString &text);
    void showMatching();
    void updateButtons();
    void setLocked(bool locked);

    Workspace *m_workspace;
    ReportList *m_list;
    QTableView *m_grid = nullptr;
    QLineEdit *m_lookups[4] = {};
    QPushButton *m_showMatching = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_clone = nullptr;
    QPushButton *m_lock = nullptr;
    QPushButton *m_unlock = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_ok = nullptr;
};
