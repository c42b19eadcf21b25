/*
 * A dialog that lists the report table through a ReportList model shown in a read-only table, and
 * acts on the selected row. The four lookup boxes feed ReportList::showMatching; typing into an
 * empty box clears the others, so one criterion is typed at a time. Every change of current row or
 * model reset runs updateButtons, which swaps Lock and Unlock and allows Delete only for unlocked
 * reports. New and Clone open their own dialogs and close this one as accepted when those are
 * accepted. accept stores the selected number in the session, and done puts the report table back
 * to its range-free REPORTNO order on every ending. Listing, lock and delete errors are shown and
 * the dialog stays usable.
 */
#include "TFReportFolders.h"

#include "BusyCursor.h"
#include "CorvaneError.h"
#include "DialogButtons.h"
#include "MessageService.h"
#include "ReportList.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "TFCloneReport.h"
#include "TFNewReport.h"
#include "TMData.h"
#include "Workspace.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Asked with Yes and No in Btn_DeleteClick; any answer but Yes leaves the report in place.
const QString DeleteQuestion = QStringLiteral("Are you sure you want to delete the selected report?");
// Shown when FindReport does not find the selected report or throws while looking.
const QString CloneSourceMissing = QStringLiteral(
    "Error locating report to clone from.  It is recommended that you pack and repair your database before "
    "continuing.");

// Indices into m_lookups; the labels array and the grid placement use the same order.
enum Lookup { ReportNumberBox, LastNameBox, StreetBox, CityBox };

// autoDefault is off so none of these buttons becomes the default button that Enter presses.
QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFReportFolders::TFReportFolders(Workspace *workspace, QWidget *parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_list(new ReportList(workspace->data(), this))
{
    setObjectName(QStringLiteral("FReportFolders"));
    setWindowTitle(QStringLiteral("Inspection Reports"));
    TMData *data = workspace->data();
    XbTable &reports = data->DSet_PropDB;
    // The defined width of a report table field, used as a lookup box's maximum length; a field
    // the table lacks gives index -1 and so 50.
    const auto size = [&reports](const char *field) {
        const int index = reports.fieldIndex(QLatin1String(field));
        return index < 0 ? 50 : reports.definedSize(index);
    };

    auto *lookup = new QGroupBox(
        QStringLiteral("Lookup Criteria (locates all records that partially match the criteria entered)"),
        this);
    m_lookups[ReportNumberBox] =
        lookupBox("Edit_ReportNo", QStringLiteral("Report Number:"), size("REPORTNO"));
    m_lookups[LastNameBox] =
        lookupBox("Edit_ClientLName", QStringLiteral("Client Last Name:"), size("CLName"));
    m_lookups[StreetBox] =
        lookupBox("Edit_PropStreet", QStringLiteral("Property Street Name:"), size("PAdr1Name"));
    m_lookups[CityBox] = lookupBox("Edit_PropCity", QStringLiteral("Property City:"), size("PCity"));
    auto *boxes = new QGridLayout;
    const QString labels[] = {QStringLiteral("Report Number:"), QStringLiteral("Client Last Name:"),
                              QStringLiteral("Property Street Name:"), QStringLiteral("Property City:")};
    // Two label and box pairs per row: i = 3 goes to row 1, label in column 2 and box in column 3.
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(labels[i], lookup);
        label->setBuddy(m_lookups[i]);
        boxes->addWidget(label, i / 2, (i % 2) * 2);
        boxes->addWidget(m_lookups[i], i / 2, (i % 2) * 2 + 1);
    }
    m_showMatching = button("Btn_ShowMatching", QStringLiteral("&Show Matching Reports"), lookup);
    auto *lookupLayout = new QHBoxLayout(lookup);
    lookupLayout->addLayout(boxes, 1);
    lookupLayout->addWidget(m_showMatching, 0, Qt::AlignBottom);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setModel(m_list);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->setWordWrap(false);
    // Column widths at 96 pixels per inch, the later ones scaled to the
    // screen.
    const qreal scale = (screen() ? screen()->logicalDotsPerInch() : 96.0) / 96.0;
    const int widths[ReportList::ColumnCount] = {100, 70, 94, 59, 70, 106, 108, 110};
    // The first column keeps its 100 pixels; at 144 dpi the scale is 1.5 and the second column
    // becomes 105.
    for (int c = 0; c < ReportList::ColumnCount; ++c)
        m_grid->setColumnWidth(c, c == 0 ? widths[c] : qRound(widths[c] * scale));
    m_grid->horizontalHeader()->setStretchLastSection(true);

    m_new = button("Btn_NewReport", QStringLiteral("&New Blank Report..."), this);
    m_clone = button("Btn_CloneReport", QStringLiteral("&Clone Report..."), this);
    m_lock = button("Btn_LockReport", QStringLiteral("&Lock Report"), this);
    m_unlock = button("Btn_UnlockReport", QStringLiteral("&UnLock Report"), this);
    m_delete = button("Btn_DeleteReport", QStringLiteral("&Delete Report..."), this);
    m_export = button("Btn_ExportReport", QStringLiteral("E&xport Report..."), this);
    m_export->setToolTip(QStringLiteral("Exporting reports is not available in this version yet."));
    // OK is kept so a deletion can disable it while it runs.
    QDialogButtonBox *buttons = okCancelHelpButtons(this, QStringLiteral("ReportFolders"), Qt::Vertical);
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto *side = new QVBoxLayout;
    for (QPushButton *b : {m_new, m_clone, m_lock, m_unlock, m_delete, m_export})
        side->addWidget(b);
    side->addStretch(1);
    side->addWidget(buttons);
    auto *left = new QVBoxLayout;
    left->addWidget(lookup);
    left->addWidget(m_grid, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    // The window grows with the scale but never starts below 900 by 560.
    resize(qRound(900 * qMax<qreal>(1.0, scale)), qRound(560 * qMax<qreal>(1.0, scale)));

    connect(m_showMatching, &QPushButton::clicked, this, &TFReportFolders::Btn_ShowMatchingClick);
    connect(m_new, &QPushButton::clicked, this, &TFReportFolders::Btn_NewReportClick);
    connect(m_clone, &QPushButton::clicked, this, &TFReportFolders::Btn_CloneClick);
    connect(m_lock, &QPushButton::clicked, this, &TFReportFolders::Btn_LockClick);
    connect(m_unlock, &QPushButton::clicked, this, &TFReportFolders::Btn_UnlockClick);
    connect(m_delete, &QPushButton::clicked, this, &TFReportFolders::Btn_DeleteClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFReportFolders::accept);
    // A double click opens the report through accept, the same as OK.
    connect(m_grid, &QTableView::doubleClicked, this, &TFReportFolders::accept);
    // Sorting rebuilds the rows, so the report selected before is found again afterwards; one no
    // longer listed gives way to the first row.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const QString selected = selectedReport();
        try {
            BusyCursor busy;
            m_list->orderBy(column);
        } catch (const CorvaneError &e) {
            MessageService::error(this, QStringLiteral("The reports could not be listed."), e);
        }
        selectReport(selected);
    });
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFReportFolders::updateButtons);
    connect(m_list, &QAbstractItemModel::modelReset, this, &TFReportFolders::updateButtons);

    // The first listing uses empty criteria, then the session's current report is selected, or the
    // first row when it is blank or not listed.
    try {
        m_list->showMatching({});
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The reports could not be listed."), e);
    }
    selectReport(workspace->session()->currentReportNumber());
    updateButtons();
    m_grid->setFocus();
}

TFReportFolders::~TFReportFolders() = default;

QLineEdit *TFReportFolders::lookupBox(const char *name, const QString &label, int maxLength)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(label);
    box->setMaxLength(maxLength);
    // textEdited comes only from the user, not from setText or clear, so clearing the other boxes
    // in lookupEdited does not run the lookup again.
    connect(box, &QLineEdit::textEdited, this, [this, box](const QString &text) {
        lookupEdited(box, text);
        // Names, streets and cities narrow the list as they are typed; a
        // report number matches only once it is whole (its stored form is
        // right-justified).
        if (box != m_lookups[ReportNumberBox])
            showMatching();
    });
    // Trims the text and pads a non-empty report number to the data module's report number width,
    // so it compares with the stored form; "previous" is updated so lookupEdited sees the final
    // text.
    connect(box, &QLineEdit::editingFinished, this, [this, box] {
        QString text = box->text().trimmed();
        if (box == m_lookups[ReportNumberBox] && !text.isEmpty())
            text = ReportNumbers::PadReportNumber(text, m_workspace->data()->ReportNumberWidth());
        if (text != box->text())
            box->setText(text);
        box->setProperty("previous", text);
    });
    // Enter in any box runs Show Matching, which pads the number before the lookup.
    connect(box, &QLineEdit::returnPressed, this, &TFReportFolders::Btn_ShowMatchingClick);
    return box;
}

// One criterion at a time: the first text typed into an empty box empties
// the others.
void TFReportFolders::lookupEdited(QLineEdit *box, const QString &text)
{
    // "previous" holds the text before this edit. Typing "S" into an empty street box clears the
    // number, name and city boxes; typing "m" next returns at once because the box was no longer
    // empty; erasing the street box returns too and clears nothing.
    const bool wasEmpty = box->property("previous").toString().isEmpty();
    box->setProperty("previous", text);
    if (!wasEmpty || text.isEmpty())
        return;
    for (QLineEdit *other : m_lookups) {
        if (other != box) {
            other->clear();
            other->setProperty("previous", QString());
        }
    }
}

QString TFReportFolders::selectedReport() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_list->row(current.row()).reportNumber : QString();
}

void TFReportFolders::selectReport(const QString &reportNumber)
{
    // A blank or unlisted number falls back to the first row; an empty list leaves no current row,
    // which disables every command but New.
    int row = reportNumber.trimmed().isEmpty() ? -1 : m_list->rowOf(reportNumber);
    if (row < 0 && m_list->rowCount() > 0)
        row = 0;
    if (row >= 0) {
        m_grid->setCurrentIndex(m_list->index(row, 0));
        m_grid->scrollTo(m_list->index(row, 0));
    }
    updateButtons();
}

// Lock and Unlock are both enabled whenever a row is current, and only the one that fits the
// report's state is visible.
void TFReportFolders::updateButtons()
{
    const QModelIndex current = m_grid->currentIndex();
    const bool any = current.isValid();
    const bool locked = any && m_list->row(current.row()).locked();
    m_new->setEnabled(true);
    m_clone->setEnabled(any);
    m_lock->setEnabled(any);
    m_unlock->setEnabled(any);
    m_lock->setVisible(!locked);
    m_unlock->setVisible(locked);
    m_delete->setEnabled(any && !locked);
    // Exporting comes with the export and import of reports.
    m_export->setEnabled(false);
}

void TFReportFolders::Btn_ShowMatchingClick()
{
    BusyCursor busy;
    // Emitting editingFinished on every box first applies the trimming and number padding, so a
    // partly typed report number is matched in its stored form.
    m_showMatching->setEnabled(false);
    for (QLineEdit *box : m_lookups)
        Q_EMIT box->editingFinished();
    showMatching();
    m_showMatching->setEnabled(true);
}

void TFReportFolders::showMatching()
{
    ReportList::Criteria criteria;
    criteria.reportNumber = m_lookups[ReportNumberBox]->text();
    criteria.lastName = m_lookups[LastNameBox]->text();
    criteria.street = m_lookups[StreetBox]->text();
    criteria.city = m_lookups[CityBox]->text();
    try {
        // A failed listing is shown and the list is left as the model has it; the selection still
        // moves to the first row.
        m_list->showMatching(criteria);
    } catch (const CorvaneError &e) {
        MessageService::error(this, QStringLiteral("The reports could not be listed."), e);
    }
    selectReport(QString());
}

void TFReportFolders::Btn_NewReportClick()
{
    TFNewReport dialog(m_workspace, this);
    // QDialog::accept closes without this class's accept, so this dialog does not change the
    // session's report number here.
    if (dialog.exec() == QDialog::Accepted)
        QDialog::accept();
}

void TFReportFolders::Btn_CloneClick()
{
    const QString source = selectedReport();
    if (source.isEmpty())
        return;
    TMData *data = m_workspace->data();
    XbTable &reports = data->DSet_PropDB;
    bool found = false;
    try {
        // An error while looking for the source counts as not found.
        found = data->FindReport(reports, source);
    } catch (const CorvaneError &) {
        found = false;
    }
    if (!found) {
        MessageService::error(this, CloneSourceMissing);
        return;
    }
    TFCloneReport dialog(m_workspace, source, this);
    if (dialog.exec() == QDialog::Accepted) {
        QDialog::accept();
        return;
    }
    // After a cancelled clone the source stays selected.
    selectReport(source);
}

void TFReportFolders::setLocked(bool locked)
{
    const QString number = selectedReport();
    if (number.isEmpty())
        return;
    try {
        BusyCursor busy;
        m_list->setLocked(number, locked);
    } catch (const CorvaneError &e) {
        MessageService::error(this,
                              locked ? QStringLiteral("The report could not be locked.")
                                     : QStringLiteral("The report could not be unlocked."),
                              e);
    }
    // Runs after success and failure alike, so the buttons show the report's state as the list now
    // has it.
    selectReport(number);
}

void TFReportFolders::Btn_LockClick()
{
    setLocked(true);
}

void TFReportFolders::Btn_UnlockClick()
{
    setLocked(false);
}

void TFReportFolders::Btn_DeleteClick()
{
    const QModelIndex current = m_grid->currentIndex();
    const QString number = selectedReport();
    // Locked reports are never deleted, even when this is called directly.
    if (number.isEmpty() || m_list->row(current.row()).locked())
        return;
    if (MessageService::show(this, MessageService::Confirmation, DeleteQuestion,
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    // The position is kept so the selection stays near it: deleting row 4 of 5 rows leaves 4 rows
    // and selects row 3.
    const int row = current.row();
    {
        BusyCursor busy;
        // Every command and OK are disabled during the deletion; only OK is enabled again here,
        // and updateButtons below restores the others.
        for (QPushButton *b : {m_new, m_clone, m_lock, m_unlock, m_delete, m_export, m_ok})
            b->setEnabled(false);
        try {
            m_list->deleteReport(number, m_workspace->folders(), m_workspace->globalSettings());
        } catch (const CorvaneError &e) {
            MessageService::error(
                this, QStringLiteral("Report %1 could not be deleted completely.").arg(number.trimmed()), e);
        }
        m_ok->setEnabled(true);
    }
    if (m_list->rowCount() > 0)
        m_grid->setCurrentIndex(m_list->index(qMin(row, m_list->rowCount() - 1), 0));
    updateButtons();
}

void TFReportFolders::accept()
{
    const QString number = selectedReport();
    // With nothing selected the dialog is rejected, so the session's report number stays as it
    // was.
    if (number.isEmpty()) {
        reject();
        return;
    }
    m_workspace->session()->setCurrentReportNumber(number);
    QDialog::accept();
}

void TFReportFolders::done(int result)
{
    // The table goes back to its usual order whatever the list showed.
    try {
        XbTable &reports = m_workspace->data()->DSet_PropDB;
        // Only an open table is reset; an error is ignored so the dialog still closes.
        if (reports.isOpen()) {
            reports.cancelRange();
            reports.setIndexTag(QStringLiteral("REPORTNO"));
        }
    } catch (const CorvaneError &) {
    }
    QDialog::done(result);
}
