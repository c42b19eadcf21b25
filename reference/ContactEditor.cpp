/*
 * Implements the list-and-notes editor shared by the realtor and agent dialogs. A subclass builds
 * its field grid and passes it to finish, which adds the list, the notes editor and the buttons,
 * wires their signals and loads the list. Choosing a row, New, Delete and closing all go through
 * savePending first, which writes unsaved edits (m_dirty) via saveEntry and reloads the list.
 * m_loading is raised while fields are filled by code, so the change signals this causes do not
 * mark the entry dirty. Signal blockers on the list keep selections made by code from re-entering
 * rowChosen.
 */
#include "ContactEditor.h"

#include "CorvaneError.h"
#include "MessageService.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "TMData.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

ContactEditor::ContactEditor(TMData *data, RealtorRecords::Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_kind(kind)
{ }

ContactEditor::~ContactEditor()
{
    // Detaches the document from the editor so the editor keeps no pointer to it while the
    // dialog's children are deleted.
    if (m_notesEdit)
        m_notesEdit->setRichDocument(nullptr);
}

QString ContactEditor::message(const char *text) const
{
    // The %1 in the text takes the subclass noun, e.g. "Could not locate selected %1" becomes
    // "Could not locate selected Agent".
    return QString::fromLatin1(text).arg(noun());
}

void ContactEditor::finish(QGridLayout *fields, int index)
{
    auto *layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(m_kind == RealtorRecords::RealtorKind ? QStringLiteral("ListBox_Realtors")
                                                                : QStringLiteral("ListBox_Agents"));
    m_list->setMinimumWidth(220);
    layout->addWidget(m_list);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(new QLabel(QStringLiteral("Notes:"), this));
    m_notes = new RichDocument(this);
    m_notesEdit = new RichTextEdit(this);
    m_notesEdit->setObjectName(QStringLiteral("Memo_Notes"));
    m_notesEdit->setRichDocument(m_notes);
    m_notesEdit->setMinimumHeight(100);
    right->addWidget(m_notesEdit, 1);
    auto *buttons = new QHBoxLayout;
    m_new = new QPushButton(QStringLiteral("New"), this);
    m_new->setObjectName(QStringLiteral("Btn_New"));
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("Btn_Save"));
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("Btn_Delete"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("Btn_Close"));
    for (QPushButton *b : {m_new, m_save, m_delete, m_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(m_new, &QPushButton::clicked, this, &ContactEditor::Btn_NewClick);
    connect(m_save, &QPushButton::clicked, this, &ContactEditor::Btn_SaveClick);
    connect(m_delete, &QPushButton::clicked, this, &ContactEditor::Btn_DeleteClick);
    connect(m_close, &QPushButton::clicked, this, &ContactEditor::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &ContactEditor::rowChosen);
    // Only a change to modified=true marks the entry dirty; the setModified(false) calls after
    // loading and saving do not.
    connect(m_notesEdit, &RichTextEdit::modifiedChanged, this, [this](bool modified) {
        if (modified)
            fieldChanged();
    });

    fillList();
    setState(NothingSelected);
    // Save starts disabled; only fieldChanged enables it.
    m_save->setEnabled(false);
    // This selection is not signal-blocked, so it goes through rowChosen and loads the entry; an
    // out-of-range index leaves nothing selected.
    if (index >= 0 && index < m_codes.size())
        m_list->setCurrentRow(index);
}

void ContactEditor::fillList()
{
    QList<RealtorRecords::Entry> entries;
    try {
        entries = RealtorRecords::entries(*m_data, m_kind);
    } catch (const CorvaneError &e) {
        // A failed read is reported and leaves the list empty instead of aborting the dialog.
        MessageService::error(this, message("The %1 list could not be read."), e);
    }
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_codes.clear();
    for (const RealtorRecords::Entry &entry : std::as_const(entries)) {
        m_codes.append(entry.code);
        m_list->addItem(entry.name);
    }
    // The reload leaves no row selected; callers reselect by code afterwards.
    m_list->setCurrentRow(-1);
}

void ContactEditor::selectCode(const QString &code)
{
    const QSignalBlocker blocker(m_list);
    // indexOf gives -1 for a code no longer listed, which also clears the selection.
    m_list->setCurrentRow(code.isEmpty() ? -1 : int(m_codes.indexOf(code)));
}

void ContactEditor::setState(State state)
{
    m_state = state;
    setFieldsEnabled(state != NothingSelected);
    m_notesEdit->setEnabled(state != NothingSelected);
    // Delete needs a loaded entry, so it stays off for a new entry.
    m_delete->setEnabled(state == EntrySelected && !m_codes.isEmpty());
}

void ContactEditor::fieldChanged()
{
    // Changes from loading, or from fields that are disabled with nothing selected, are not edits.
    if (m_loading || m_state == NothingSelected)
        return;
    m_dirty = true;
    m_save->setEnabled(true);
}

void ContactEditor::rowChosen(int row)
{
    if (m_loading)
        return;
    // The clicked entry is known by its code: saving the pending edits
    // reloads the list, and a renamed entry may move.
    const QString code = m_codes.value(row);
    // When the save fails, the previous entry's row is reselected (none for an unsaved new entry)
    // and the edits stay on screen.
    if (!savePending(AskFirst)) {
        selectCode(m_state == EntrySelected ? m_code : QString());
        return;
    }
    // The save may have reloaded and reordered the list, so the row is found again from the code
    // saved above.
    selectCode(code);
    const QScopedValueRollback<bool> loading(m_loading, true);
    clearFields();
    m_notes->clear();
    m_code.clear();
    bool found = false;
    try {
        // An engine error while reading counts as not found.
        found = !code.isEmpty() && showEntry(code, m_notes);
    } catch (const CorvaneError &) {
        found = false;
    }
    m_notesEdit->setModified(false);
    m_dirty = false;
    m_save->setEnabled(false);
    if (!found) {
        // An empty code (row -1, e.g. a cleared selection) clears the fields without an error
        // message.
        if (!code.isEmpty())
            MessageService::error(this, message("Could not locate selected %1"));
        clearFields();
        m_notes->clear();
        selectCode(QString());
        setState(NothingSelected);
        return;
    }
    m_code = code;
    setState(EntrySelected);
}

bool ContactEditor::savePending(Saving saving)
{
    if (!m_dirty)
        return true;
    // Save is disabled while the question is open and the write runs; it is enabled again only
    // when the write fails.
    m_save->setEnabled(false);
    if (saving == AskFirst
        && MessageService::show(this, MessageService::Confirmation,
                                message("You have made modifications to the %1 information, do you want to "
                                        "save those changes? "),
                                MessageService::Yes | MessageService::No)
            != MessageService::Yes) {
        // Answering No drops the edits unwritten and returns true, so the caller goes on.
        m_dirty = false;
        return true;
    }
    QString written;
    try {
        // A new entry is written with an empty code, so saveEntry creates it and returns its new
        // code.
        written = saveEntry(m_state == NewEntry ? QString() : m_code, m_notes);
    } catch (const CorvaneError &e) {
        MessageService::error(this, message("The %1 could not be saved."), e);
        m_save->setEnabled(true);
        return false;
    }
    m_dirty = false;
    m_notesEdit->setModified(false);
    m_changed = true;
    // An empty result means the entry was gone when written; this is reported, but the save still
    // counts as finished.
    if (written.isEmpty()) {
        MessageService::error(this, message("Could not locate selected %1"));
        return true;
    }
    m_code = written;
    // After the reload the saved entry sits in name order, so a renamed entry is reselected by its
    // code rather than by its old row.
    fillList();
    selectCode(written);
    setState(EntrySelected);
    return true;
}

void ContactEditor::Btn_SaveClick()
{
    savePending(ByButton);
}

void ContactEditor::Btn_NewClick()
{
    if (!savePending(AskFirst))
        return;
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        clearFields();
        m_notes->clear();
        m_notesEdit->setModified(false);
        presetNew();
    }
    m_code.clear();
    selectCode(QString());
    setState(NewEntry);
    m_dirty = false;
    m_save->setEnabled(false);
    nameEdit()->setFocus();
}

void ContactEditor::Btn_DeleteClick()
{
    const QString code = m_code;
    // Nothing is deleted while no stored entry is shown, including while a new entry is being
    // typed.
    if (code.isEmpty())
        return;
    try {
        if (!RealtorRecords::exists(*m_data, m_kind, code)) {
            MessageService::error(this, message("Could not locate selected %1"));
            return;
        }
        const QString question = QStringLiteral(
            "Deleting %1 that was previously referenced in a report will cause that report to be unable to "
            "resolve that %2 reference.  If you are sure that no previous report has referenced this %2, "
            "then it "
            "can be safely deleted.  Are you sure you want to delete the selected %2?");
        // %1 takes the article phrase and %2 the noun, e.g. "Deleting an Agent … delete the
        // selected Agent?".
        const QString article =
            m_kind == RealtorRecords::AgentKind ? QStringLiteral("an Agent") : QStringLiteral("a Realtor");
        if (MessageService::show(this, MessageService::Confirmation, question.arg(article, noun()),
                                 MessageService::Yes | MessageService::No)
            != MessageService::Yes)
            return;
        if (!RealtorRecords::deleteEntry(*m_data, m_kind, code)) {
            MessageService::error(this, message("Could not locate selected %1"));
            return;
        }
    } catch (const CorvaneError &e) {
        MessageService::error(this, message("The %1 could not be deleted."), e);
        return;
    }
    {
        const QScopedValueRollback<bool> loading(m_loading, true);
        clearFields();
        m_notes->clear();
        m_notesEdit->setModified(false);
    }
    m_dirty = false;
    m_save->setEnabled(false);
    m_changed = true;
    m_code.clear();
    // The reload also clears the list selection, matching the NothingSelected state set next.
    fillList();
    setState(NothingSelected);
}

void ContactEditor::reject()
{
    // A failed save keeps the dialog open so the edits are not lost.
    if (!savePending(AskFirst))
        return;
    QDialog::reject();
}
