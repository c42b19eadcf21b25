#include "RealtorPageBox.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "MessageService.h"
#include "RealtorPage.h"
#include "RealtorRecords.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "TFEditAgent.h"
#include "TFEditRealtor.h"
#include "TMData.h"
#include "XbRecordEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Always the last item of each combo; its index equals the number of codes, so the change handlers
// take it as no choice.
const QString NoneItem = QStringLiteral(" <none>");

QTextEdit *summaryBox(const char *name, QWidget *parent)
{
    // Display only: read-only, never focused, and at most six lines tall plus 12 pixels of frame.
    auto *box = new QTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setMaximumHeight(box->fontMetrics().lineSpacing() * 6 + 12);
    return box;
}

} // namespace

RealtorPageBox::RealtorPageBox(ReportSession *session, TMData *data, PulldownLists *pulldowns,
                               AppSettings *settings, QWidget *parent)
    : QObject(parent)
    , m_session(session)
    , m_data(data)
    , m_pulldowns(pulldowns)
    , m_settings(settings)
{
    build();
}

RealtorPageBox::~RealtorPageBox()
{
    // The notes document is this object's child while the editor belongs to the page widget, so
    // the editor is detached before the document is destroyed.
    if (m_notesEdit)
        m_notesEdit->setRichDocument(nullptr);
}

void RealtorPageBox::build()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    // Tables indexed by side, then by kind, where kind 0 is the company and kind 1 the agent.
    const char *comboNames[2][2] = {{"Combo_RDBuyerRealtor", "Combo_RDBuyerAgent"},
                                    {"Combo_RDSellerRealtor", "Combo_RDSellerAgent"}};
    const char *memoNames[2][2] = {{"Memo_RDBuyerRealtor", "Memo_RDBuyerAgent"},
                                   {"Memo_RDSellerRealtor", "Memo_RDSellerAgent"}};
    const char *buttonNames[2][2] = {{"Btn_EditRealtorDBBuyer", "Btn_EditAgentDBBuyer"},
                                     {"Btn_EditRealtorDBSeller", "Btn_EditAgentDBSeller"}};
    const QString labels[2][2] = {
        {QStringLiteral("Buyer's Real Estate Company:"), QStringLiteral("Buyer's Real Estate Agent:")},
        {QStringLiteral("Seller's Real Estate Company:"), QStringLiteral("Seller's Real Estate Agent:")}};
    int row = 0;
    // Each side and kind takes three grid rows: the label, the combo with its edit button, then
    // the summary, so the four blocks fill rows 0 to 11 and the notes start at row 12.
    for (int side : {Buyer, Seller}) {
        for (int kind = 0; kind < 2; ++kind) {
            grid->addWidget(new QLabel(labels[side][kind], page), row++, 0, 1, 3);
            auto *combo = new QComboBox(page);
            combo->setObjectName(QLatin1String(comboNames[side][kind]));
            combo->setProperty("tag", side + 1);
            auto *button = new QToolButton(page);
            button->setObjectName(QLatin1String(buttonNames[side][kind]));
            button->setText(QStringLiteral("..."));
            button->setToolTip(kind == 0 ? QStringLiteral("Edit Realtor Database")
                                         : QStringLiteral("Edit Agent Database"));
            QTextEdit *summary = summaryBox(memoNames[side][kind], page);
            grid->addWidget(combo, row, 0);
            grid->addWidget(button, row, 1, Qt::AlignLeft);
            ++row;
            grid->addWidget(summary, row++, 0, 1, 3);
            if (kind == 0) {
                m_realtorCombo[side] = combo;
                m_realtorButton[side] = button;
                m_realtorSummary[side] = summary;
                // Each handler is bound to its side, so both sides share one realtorChanged,
                // agentChanged and editor routine.
                connect(combo, &QComboBox::currentIndexChanged, this, [this, side] { realtorChanged(side); });
                connect(button, &QToolButton::clicked, this, [this, side] { editRealtors(side); });
            } else {
                m_agentCombo[side] = combo;
                m_agentButton[side] = button;
                m_agentSummary[side] = summary;
                connect(combo, &QComboBox::currentIndexChanged, this, [this, side] { agentChanged(side); });
                connect(button, &QToolButton::clicked, this, [this, side] { editAgents(side); });
            }
        }
    }
    for (QComboBox *combo : {m_realtorCombo[0], m_realtorCombo[1], m_agentCombo[0], m_agentCombo[1]})
        combo->setMinimumContentsLength(30);
    auto *notesLabel = new QLabel(QStringLiteral("Notes:"), page);
    grid->addWidget(notesLabel, row++, 0);
    m_notes = new RichDocument(this);
    m_notesEdit = new RichTextEdit(page);
    m_notesEdit->setObjectName(QStringLiteral("Memo_RDNotes"));
    m_notesEdit->setRichDocument(m_notes);
    m_notesEdit->setMinimumHeight(120);
    grid->addWidget(m_notesEdit, row, 0, 1, 3);
    grid->setRowStretch(row, 1);
    connect(m_notesEdit, &RichTextEdit::modifiedChanged, this, [this](bool modified) {
        // Only the change to modified marks the report, and not while loading; LoadRealtorPage
        // resets the flag afterwards so the next edit signals again.
        if (modified && !m_loading)
            m_session->SetModified(true);
    });

    // The scroll area is parented to this object's parent widget; it starts hidden.
    m_box = new QScrollArea(qobject_cast<QWidget *>(parent()));
    m_box->setObjectName(QStringLiteral("ScrollBox_GIRealtor"));
    m_box->setWidgetResizable(true);
    m_box->setFrameShape(QFrame::NoFrame);
    m_box->setWidget(page);
    m_box->hide();
}

// --- combos -----------------------------------------------------------------------

void RealtorPageBox::LoadRealtorCombos()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    QList<RealtorRecords::Entry> entries;
    try {
        entries = RealtorRecords::entries(*m_data, RealtorRecords::RealtorKind);
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The real estate companies could not be read."), e);
    }
    m_realtorCodes.clear();
    QStringList names;
    for (const RealtorRecords::Entry &entry : std::as_const(entries)) {
        m_realtorCodes.append(entry.code);
        names.append(entry.name);
    }
    names.append(NoneItem);
    // Signals are blocked while the items change, so the held codes and summaries stay as they
    // were until the caller chooses again; both combos are left with no item chosen.
    for (QComboBox *combo : m_realtorCombo) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(names);
        combo->setCurrentIndex(-1);
    }
}

void RealtorPageBox::LoadAgentCombos()
{
    const QScopedValueRollback<bool> loading(m_loading, true);
    QList<RealtorRecords::Entry> entries;
    try {
        entries = RealtorRecords::entries(*m_data, RealtorRecords::AgentKind);
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The real estate agents could not be read."), e);
    }
    m_agentCodes.clear();
    QStringList names;
    for (const RealtorRecords::Entry &entry : std::as_const(entries)) {
        m_agentCodes.append(entry.code);
        names.append(entry.name);
    }
    names.append(NoneItem);
    // As for the companies: the agent combos are refilled quietly with nothing chosen, and the
    // held agent codes stay until a choice is made.
    for (QComboBox *combo : m_agentCombo) {
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(names);
        combo->setCurrentIndex(-1);
    }
}

void RealtorPageBox::ShowRealtorSummary(QTextEdit *editor, int index, QString *code)
{
    // The summary and code are cleared first, so on a failed lookup both stay empty and the side
    // counts as having no company.
    editor->clear();
    code->clear();
    TMData::RealtorDetails details;
    try {
        // A thrown error is treated like a record not found: one message and no summary.
        m_data->LoadRealtorDetails(details, m_realtorCodes.value(index));
    } catch (const CorvaneError &) {
        details.loaded = false;
    }
    if (!details.loaded) {
        MessageService::error(m_box, QStringLiteral("Could not locate selected Realtor"));
        return;
    }
    editor->setPlainText(RealtorPage::realtorSummary(details).join(QLatin1Char('\n')));
    *code = m_realtorCodes.value(index);
}

void RealtorPageBox::ShowAgentSummary(QTextEdit *editor, int index, QString *code)
{
    editor->clear();
    code->clear();
    TMData::AgentDetails details;
    try {
        m_data->LoadAgentDetails(details, m_agentCodes.value(index));
    } catch (const CorvaneError &) {
        details.loaded = false;
    }
    if (!details.loaded) {
        MessageService::error(m_box, QStringLiteral("Could not locate selected Agent"));
        return;
    }
    editor->setPlainText(RealtorPage::agentSummary(details).join(QLatin1Char('\n')));
    *code = m_agentCodes.value(index);
}

void RealtorPageBox::realtorChanged(int side)
{
    const int index = m_realtorCombo[side]->currentIndex();
    if (index >= 0 && index < m_realtorCodes.size()) {
        ShowRealtorSummary(m_realtorSummary[side], index, &m_realtorCode[side]);
    } else {
        m_realtorSummary[side]->clear();
        m_realtorCode[side].clear();
    }
    // A user's choice marks the report and updates the page's tree icon; choices made while
    // loading do neither.
    if (!m_loading) {
        m_session->SetModified(true);
        Q_EMIT contentChanged(ReportSession::RealtorsPage, hasContent());
    }
}

void RealtorPageBox::agentChanged(int side)
{
    const int index = m_agentCombo[side]->currentIndex();
    if (index >= 0 && index < m_agentCodes.size()) {
        ShowAgentSummary(m_agentSummary[side], index, &m_agentCode[side]);
    } else {
        m_agentSummary[side]->clear();
        m_agentCode[side].clear();
    }
    if (!m_loading) {
        m_session->SetModified(true);
        Q_EMIT contentChanged(ReportSession::RealtorsPage, hasContent());
    }
}

// Chooses the item of a code, or none when the code is not listed; the
// change handler runs either way, so the summary follows.
void RealtorPageBox::selectCode(QComboBox *combo, const QStringList &codes, const QString &code)
{
    // An empty code and a code not in the list both give -1, no item chosen.
    const int index = code.isEmpty() ? -1 : int(codes.indexOf(code));
    // setCurrentIndex sends nothing when the index is unchanged, so the signal is sent by hand to
    // make the handler set the code and summary anyway.
    if (combo->currentIndex() == index)
        Q_EMIT combo->currentIndexChanged(index);
    else
        combo->setCurrentIndex(index);
}

// --- editors -------------------------------------------------------------------------

void RealtorPageBox::editRealtors(int side)
{
    // The editor opens on the record chosen on this side, given the company's state from the
    // settings.
    TFEditRealtor editor(m_data, m_pulldowns, m_settings->company().state,
                         m_realtorCombo[side]->currentIndex(), m_box);
    editor.exec();
    if (!editor.wasChanged())
        return;
    // The chosen codes are kept before the reload, which leaves both combos with no choice.
    const QString codes[2] = {m_realtorCode[0], m_realtorCode[1]};
    LoadRealtorCombos();
    {
        // Choosing the same companies again is no change of the report.
        const QScopedValueRollback<bool> loading(m_loading, true);
        for (int s : {Buyer, Seller})
            selectCode(m_realtorCombo[s], m_realtorCodes, codes[s]);
    }
    // The report is marked only when a chosen code could not be chosen again, as when its record
    // was deleted in the editor and the side fell back to no choice.
    if (m_realtorCode[0] != codes[0] || m_realtorCode[1] != codes[1])
        m_session->SetModified(true);
}

void RealtorPageBox::editAgents(int side)
{
    // The agent editor opens on the agent chosen on this side.
    TFEditAgent editor(m_data, m_agentCombo[side]->currentIndex(), m_box);
    editor.exec();
    if (!editor.wasChanged())
        return;
    // Kept before LoadAgentCombos leaves both agent combos with no choice.
    const QString codes[2] = {m_agentCode[0], m_agentCode[1]};
    LoadAgentCombos();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        // Choosing the same agents again is no change of the report.
        for (int s : {Buyer, Seller})
            selectCode(m_agentCombo[s], m_agentCodes, codes[s]);
    }
    // Marked only when a chosen agent is no longer listed and its side was cleared.
    if (m_agentCode[0] != codes[0] || m_agentCode[1] != codes[1])
        m_session->SetModified(true);
}

// --- load and store ----------------------------------------------------------------------

bool RealtorPageBox::hasContent() const
{
    RealtorPage::Codes c;
    // Built from the held codes, which only the change handlers set, not from the combos' indices.
    c.buyerRealtor = m_realtorCode[Buyer];
    c.buyerAgent = m_agentCode[Buyer];
    c.sellerRealtor = m_realtorCode[Seller];
    c.sellerAgent = m_agentCode[Seller];
    return RealtorPage::hasContent(c, m_notes->isEmpty());
}

void RealtorPageBox::LoadRealtorPage()
{
    XbTable &work = m_session->work();
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        if (m_realtorCombo[0]->count() == 0)
            LoadRealtorCombos();
        if (m_agentCombo[0]->count() == 0)
            LoadAgentCombos();
        try {
            work.first();
            // With no record every code is empty, so every side shows no choice.
            const RealtorPage::Codes c = work.isEof() ? RealtorPage::Codes() : RealtorPage::load(work);
            // Under m_loading, each choice fills its summary and code without marking the report.
            selectCode(m_realtorCombo[Buyer], m_realtorCodes, c.buyerRealtor);
            selectCode(m_agentCombo[Buyer], m_agentCodes, c.buyerAgent);
            selectCode(m_realtorCombo[Seller], m_realtorCodes, c.sellerRealtor);
            selectCode(m_agentCombo[Seller], m_agentCodes, c.sellerAgent);
            if (work.isEof())
                m_notes->clear();
            else
                TMData::LoadRichText(m_notes, work, QStringLiteral("RNotes"));
            // Loading the notes set the editor's modified flag; clearing it lets the user's first
            // edit signal again.
            m_notesEdit->setModified(false);
        } catch (const CorvaneError &e) {
            MessageService::error(m_box, QStringLiteral("The realtor details could not be read."), e);
        }
        // The page counts as loaded even when reading failed.
        m_session->setPageLoaded(ReportSession::RealtorsPage, true);
    }
    // A locked report can be viewed but not edited.
    m_box->setEnabled(!m_session->isLocked());
    Q_EMIT contentChanged(ReportSession::RealtorsPage, hasContent());
}

void RealtorPageBox::StoreRealtorPage()
{
    XbTable &work = m_session->work();
    try {
        work.first();
        // With no record there is nothing to write, and no contentChanged is sent either.
        if (work.isEof())
            return;
        RealtorPage::Codes c;
        c.buyerRealtor = m_realtorCode[Buyer];
        c.buyerAgent = m_agentCode[Buyer];
        c.sellerRealtor = m_realtorCode[Seller];
        c.sellerAgent = m_agentCode[Seller];
        // The codes and the notes go into one edit of the current record, committed after both are
        // written.
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        RealtorPage::store(work, c);
        TMData::SaveRichText(m_notes, work, QStringLiteral("RNotes"));
        record.commit();
    } catch (const CorvaneError &e) {
        MessageService::error(m_box, QStringLiteral("The realtor details could not be kept."), e);
    }
    // Sent after a store attempt, even a failed one, so the page's tree icon follows the held
    // codes and notes.
    Q_EMIT contentChanged(ReportSession::RealtorsPage, hasContent());
}
