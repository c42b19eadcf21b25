#pragma once

#include "ReportCatalogue.h"
#include "SystemPage.h"

#include <QHash>
#include <QWidget>

class PulldownLists;
class QCheckBox;
class QComboBox;
class QLabel;
class TMData;
class XbTable;
struct PreferenceSettings;

/*
    The controls above a system section's comment: the strip of inspection
    check boxes (Panel_SectionStandard) and the section's pulldown panels.
    The rules are SystemPage's; this widget shows a CheckBoxStrip, passes it
    the clicks, and fills, reads and checks the pulldown boxes.

    The comment editor below is not part of it: the main window loads and
    stores the comment together with what this panel holds.
*/
class SystemPagePanel : public QWidget
{
    Q_OBJECT
public:
    SystemPagePanel(TMData *data, PulldownLists *lists, QWidget *parent);
    ~SystemPagePanel() override;

    // The layout of the open report: captions, boxes shown, strip height.
    void setReportLayout(ReportCatalogue::Layout layout);

    // Shows the section's boxes and pulldowns from the working record.
    // Nothing handled while loading counts as a change.
    void load(const XbTable &work, int category, int section);
    // What save() writes, the comment aside.
    int flags(bool completed) const;
    QList<QPair<SystemPage::Pulldown, QString>> pulldownValues() const;

    // The panels can be used only while the comment can be edited.
    void setEditable(bool editable);

    // The section's comment was edited: the automatic box changes.
    void commentEdited(bool commentEmpty, const PreferenceSettings &preferences);

    QCheckBox *box(SystemPage::Box box) const { return m_boxes[box]; }
    QComboBox *pulldown(const QString &control) const { return m_combos.value(control); }

Q_SIGNALS:
    // The user changed a box or a pulldown value.
    void changed();

private:
    void showStrip();
    void boxClicked(SystemPage::Box box);
    QComboBox *makePulldown(const SystemPage::Pulldown &pulldown);
    void pulldownLeft(QComboBox *combo);
    QStringList sortedItems(const QString &listCode) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    TMData *m_data;
    PulldownLists *m_lists;
    ReportCatalogue::Layout m_layout = ReportCatalogue::Layout::XX;
    SystemPage::CheckBoxStrip m_strip;
    int m_category = -1;
    bool m_loading = false;

    QWidget *m_stripPanel = nullptr;
    QCheckBox *m_boxes[SystemPage::BoxCount] = {};
    QHash<QString, QWidget *> m_panels; // by name
    QHash<QString, QComboBox *> m_combos; // by control name
    QHash<QString, QLabel *> m_labels; // by control name
    QHash<QComboBox *, SystemPage::Pulldown> m_serving; // what each shown box stands for
};
