/*
 * Shows a system section's inspection check boxes and pulldown combos, and turns user edits into
 * changed(). The constructor makes one check box per SystemPage box in a fixed strip. load() hands
 * the record's flags to the CheckBoxStrip and creates pulldown panels and combos on first use,
 * reusing them across sections by panel and control name. m_serving maps each combo the current
 * section uses to its Pulldown, so pulldownValues() and the add-to-list offer only see those.
 * m_loading keeps refills from counting as changes.
 */
#include "SystemPagePanel.h"

#include "MessageService.h"
#include "PulldownLists.h"
#include "XbTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace ReportCatalogue;
using SystemPage::Box;

SystemPagePanel::SystemPagePanel(TMData *data, PulldownLists *lists, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_lists(lists)
{
    setObjectName(QStringLiteral("Panel_SystemPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    m_stripPanel = new QWidget(this);
    m_stripPanel->setObjectName(QStringLiteral("Panel_SectionStandard"));
    auto *strip = new QHBoxLayout(m_stripPanel);
    strip->setContentsMargins(6, 0, 6, 0);
    for (int i = 0; i < SystemPage::BoxCount; ++i) {
        const auto which = Box(i);
        auto *box = new QCheckBox(m_stripPanel);
        box->setObjectName(SystemPage::boxName(which));
        box->setToolTip(SystemPage::boxHint(which));
        strip->addWidget(box, 0, Qt::AlignVCenter);
        // which is captured by value, so each box reports its own Box.
        connect(box, &QCheckBox::clicked, this, [this, which] { boxClicked(which); });
        m_boxes[i] = box;
    }
    strip->addStretch(1);
    column->addWidget(m_stripPanel);
    // Captions, visibility and strip height are set even before a report layout is given.
    setReportLayout(Layout::XX);
}

SystemPagePanel::~SystemPagePanel() = default;

void SystemPagePanel::setReportLayout(Layout layout)
{
    m_layout = layout;
    // The strip is replaced by a new CheckBoxStrip for the layout, so a record must be loaded
    // again before its state shows.
    m_strip = SystemPage::CheckBoxStrip(layout);
    for (int i = 0; i < SystemPage::BoxCount; ++i) {
        m_boxes[i]->setText(SystemPage::boxCaption(Box(i), layout));
        m_boxes[i]->setVisible(SystemPage::isBoxShown(Box(i), layout));
    }
    m_stripPanel->setFixedHeight(SystemPage::stripHeight(layout));
}

void SystemPagePanel::showStrip()
{
    for (int i = 0; i < SystemPage::BoxCount; ++i) {
        m_boxes[i]->setChecked(m_strip.isChecked(Box(i)));
        m_boxes[i]->setEnabled(m_strip.isEnabled(Box(i)));
    }
}

void SystemPagePanel::boxClicked(Box box)
{
    // The strip decides the result of the click, so every box is redrawn from it rather than left
    // as the click set it.
    m_strip.click(box, m_boxes[box]->isChecked());
    showStrip();
    if (!m_loading)
        Q_EMIT changed();
}

void SystemPagePanel::load(const XbTable &work, int category, int section)
{
    m_loading = true;
    m_category = category;
    m_strip.load(SystemPage::readFlags(work, family(m_layout), category, section));
    showStrip();

    const QList<SystemPage::Pulldown> shown = SystemPage::pulldowns(m_layout, category, section);
    const QStringList panels = SystemPage::pulldownPanels(m_layout, category, section);
    // m_serving is rebuilt on each load; combos of earlier sections stay in m_combos but drop out
    // of it, and are hidden below.
    m_serving.clear();
    for (const SystemPage::Pulldown &pulldown : shown) {
        QComboBox *combo = makePulldown(pulldown);
        m_serving.insert(combo, pulldown);
        combo->clear();
        combo->addItems(sortedItems(pulldown.listCode));
        const int length = SystemPage::pulldownMaxLength(work, pulldown);
        // A length of zero or less means no limit; 32767 is QLineEdit's default maximum.
        combo->lineEdit()->setMaxLength(length > 0 ? length : 32767);
        // The stored text is shown even when it is not one of the list items.
        combo->setEditText(SystemPage::readPulldown(work, pulldown));
    }
    // Rows of a shared panel that this section does not use stay hidden.
    for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it) {
        const bool used = m_serving.contains(it.value());
        it.value()->setVisible(used);
        m_labels.value(it.key())->setVisible(used);
    }
    for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it)
        it.value()->setVisible(panels.contains(it.key()));
    m_loading = false;
}

QComboBox *SystemPagePanel::makePulldown(const SystemPage::Pulldown &pulldown)
{
    // Each control name gets one combo, made on first use and reused by every later section naming
    // it.
    if (QComboBox *combo = m_combos.value(pulldown.control))
        return combo;
    QWidget *panel = m_panels.value(pulldown.panel);
    if (!panel) {
        panel = new QWidget(this);
        panel->setObjectName(pulldown.panel);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(6, 0, 6, 2);
        row->addStretch(1);
        // Relies on the panel's own layout being the QVBoxLayout made in the constructor, so new
        // panels stack under the strip.
        static_cast<QVBoxLayout *>(layout())->addWidget(panel);
        m_panels.insert(pulldown.panel, panel);
    }
    auto *row = static_cast<QHBoxLayout *>(panel->layout());
    auto *label = new QLabel(pulldown.label, panel);
    // The label is named "lbl" plus the control name after its first underscore, e.g. "Combo_Roof"
    // gives "lblRoof"; with no underscore, indexOf gives -1, so the whole name is used.
    label->setObjectName(QStringLiteral("lbl") + pulldown.control.mid(pulldown.control.indexOf(u'_') + 1));
    auto *combo = new QComboBox(panel);
    combo->setObjectName(pulldown.control);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumWidth(180);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(combo);
    // Before the stretch at the end.
    row->insertWidget(row->count() - 1, label);
    row->insertWidget(row->count() - 1, combo, 1);
    connect(combo, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            Q_EMIT changed();
    });
    combo->installEventFilter(this);
    m_combos.insert(pulldown.control, combo);
    m_labels.insert(pulldown.control, label);
    return combo;
}

bool SystemPagePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        auto *combo = qobject_cast<QComboBox *>(watched);
        // Opening the combo's own list moves focus to its popup; that is not leaving the box, so
        // no add-to-list offer is made.
        if (combo && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            pulldownLeft(combo);
    }
    return QWidget::eventFilter(watched, event);
}

void SystemPagePanel::pulldownLeft(QComboBox *combo)
{
    const auto it = m_serving.constFind(combo);
    // Combos the current section does not use, and focus changes during a load, are ignored.
    if (it == m_serving.cend() || m_loading)
        return;
    const SystemPage::Pulldown pulldown = it.value();
    // No value means there is nothing to offer adding to the list.
    const std::optional<QString> value = SystemPage::valueToOffer(pulldown, combo->currentText(), *m_lists);
    if (!value)
        return;
    if (MessageService::show(combo, MessageService::Confirmation, pulldown.question,
                             MessageService::Yes | MessageService::No)
        != MessageService::Yes)
        return;
    m_lists->add(*m_data, pulldown.listCode, *value);
    // The typed text is kept before clear(), which empties the edit text.
    const QString text = combo->currentText();
    // Setting m_loading keeps the refill's editTextChanged from emitting changed(); the previous
    // value is restored rather than forced to false.
    const bool loading = std::exchange(m_loading, true);
    combo->clear();
    combo->addItems(sortedItems(pulldown.listCode));
    combo->setEditText(text);
    m_loading = loading;
}

// Pulldown boxes show their lists in alphabetical order.
QStringList SystemPagePanel::sortedItems(const QString &listCode) const
{
    QStringList items = m_lists->items(listCode);
    items.sort(Qt::CaseInsensitive);
    return items;
}

int SystemPagePanel::flags(bool completed) const
{
    return m_strip.flags(completed);
}

QList<QPair<SystemPage::Pulldown, QString>> SystemPagePanel::pulldownValues() const
{
    QList<QPair<SystemPage::Pulldown, QString>> values;
    // The pairs come in QHash order, which is unspecified.
    for (auto it = m_serving.cbegin(); it != m_serving.cend(); ++it)
        values.append({it.value(), it.key()->currentText()});
    return values;
}

void SystemPagePanel::setEditable(bool editable)
{
    m_stripPanel->setEnabled(editable);
    // The combos live inside these panels, so disabling a panel disables its combos and labels.
    for (QWidget *panel : std::as_const(m_panels))
        panel->setEnabled(editable);
}

void SystemPagePanel::commentEdited(bool commentEmpty, const PreferenceSettings &preferences)
{
    // The strip reports whether the comment edit changed any box; the boxes are redrawn only then,
    // and never during a load.
    if (m_loading || !m_strip.commentEdited(m_category, commentEmpty, preferences))
        return;
    showStrip();
}
