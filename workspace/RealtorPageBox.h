#pragma once

#include <QObject>
#include <QStringList>

class AppSettings;
class PulldownLists;
class QComboBox;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QWidget;
class ReportSession;
class RichDocument;
class RichTextEdit;
class TMData;

/*
    The "Real Estate Company/Agent Details" page: the buyer's and seller's
    company and agent chosen from DB_Realtors and DB_Agents, a read-only
    summary beside each, the notes, and the buttons that open the company
    and agent editors.

    The combos list the names in name order, then " <none>"; the code lists
    run parallel to them, so item i below their count stands for code i.
    The page remembers the code chosen in each combo: it decides the tree
    icon and, after an editor has changed the table, which item is chosen
    again.  While the page loads, no change handler marks the report
    changed.  GUI thread.
*/
class RealtorPageBox : public QObject
{
    Q_OBJECT
public:
    RealtorPageBox(ReportSession *session, TMData *data, PulldownLists *pulldowns, AppSettings *settings,
                   QWidget *parent);
    ~RealtorPageBox() override;

    QScrollArea *box() const { return m_box; }
    RichTextEdit *notesEditor() const { return m_notesEdit; }

    void LoadRealtorCombos();
    void LoadAgentCombos();
    void LoadRealtorPage();
    void StoreRealtorPage();
    bool hasContent() const;

    void editRealtors(int side);
    void editAgents(int side);

Q_SIGNALS:
    void contentChanged(int page, bool hasContent);

private:
    enum Side {
        Buyer = 0,
        Seller = 1,
    };
    void build();
    void ShowRealtorSummary(QTextEdit *editor, int index, QString *code);
    void ShowAgentSummary(QTextEdit *editor, int index, QString *code);
    void realtorChanged(int side);
    void agentChanged(int side);
    void selectCode(QComboBox *combo, const QStringList &codes, const QString &code);

    ReportSession *m_session;
    TMData *m_data;
    PulldownLists *m_pulldowns;
    AppSettings *m_settings;
    bool m_loading = false;

    QStringList m_realtorCodes;
    QStringList m_agentCodes;
    QString m_realtorCode[2];
    QString m_agentCode[2];

    QScrollArea *m_box = nullptr;
    QComboBox *m_realtorCombo[2] = {};
    QComboBox *m_agentCombo[2] = {};
    QTextEdit *m_realtorSummary[2] = {};
    QTextEdit *m_agentSummary[2] = {};
    QToolButton *m_realtorButton[2] = {};
    QToolButton *m_agentButton[2] = {};
    RichDocument *m_notes = nullptr;
    RichTextEdit *m_notesEdit = nullptr;
};
