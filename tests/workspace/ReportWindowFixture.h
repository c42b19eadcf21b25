/*
 * Test fixture for the main window with a report open. It writes reports straight into DSet_PropDB
 * under padded numbers, opens them through the window's session, drives the tree and the input
 * widgets, and reads stored fields back by the same padded key. A test adds a report before
 * opening it, and stored() reopens the table itself when the window has closed it.
 */
#pragma once

// The main window with a report open: reports added to the stored table,
// opened as the Inspection Reports window opens them, the tree clicked,
// fields typed into and the stored values read back.

#include "MainWindowFixture.h"
#include "ReportNumbers.h"
#include "ReportSession.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <QTreeWidget>

using ReportFields = QList<std::pair<const char *, QString>>;

class ReportWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Every test here starts with a current inspector.
        addCurrentInspector();
    }

    std::unique_ptr<TFPropInspMain> startWithReport(const QString &number, const ReportFields &fields,
                                                    int flags = 0)
    {
        auto w = startWindow();
        EXPECT_TRUE(w->isStartupFinished());
        addReport(number, fields, flags);
        open(*w, number);
        return w;
    }

    // The number is stored padded, the given fields are written as text, and the flags go into
    // FeeCharged as an integer before the new record is committed.
    void addReport(const QString &number, const ReportFields &fields, int flags = 0)
    {
        XbTable &t = m_data.DSet_PropDB;
        XbRecordEdit record(t, XbRecordEdit::NewRecord);
        t.setText(QStringLiteral("ReportNo"), padded(number));
        for (const auto &[field, value] : fields)
            t.setText(QLatin1String(field), value);
        t.setInteger(t.field(QStringLiteral("FeeCharged")), flags);
        record.commit();
    }

    QString padded(const QString &number) const
    {
        return ReportNumbers::PadReportNumber(number, m_data.ReportNumberWidth());
    }

    // The number is padded with the width of the window's own data module, then the session opens
    // it.
    static void open(TFPropInspMain &w, const QString &number)
    {
        ReportSession *session = w.workspace()->session();
        session->setCurrentReportNumber(
            ReportNumbers::PadReportNumber(number, w.dataModule()->ReportNumberWidth()));
        session->OpenReport();
    }

    QString stored(const QString &number, const char *field)
    {
        XbTable &t = m_data.DSet_PropDB;
        if (!t.isOpen()) // the window has closed
            m_data.OpenTable(t, TMData::SharedOpen);
        t.setIndexTag(QStringLiteral("REPORTNO"));
        return t.findKey(padded(number).toUpper()) ? t.text(QLatin1String(field)).trimmed()
                                                   : QStringLiteral("<none>");
    }

    template<typename T>
    static T *find(const QWidget &w, const char *name)
    {
        T *widget = w.findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    static void clickNode(TFPropInspMain &w, int index)
    {
        QTreeWidgetItem *item = w.treeNode(index);
        ASSERT_TRUE(item) << index;
        w.currentTree()->setCurrentItem(item);
    }

    static int iconOf(const TFPropInspMain &w, int index)
    {
        // The node's icon number is kept under Qt::UserRole + 1 in column 0.
        return w.treeNode(index)->data(0, Qt::UserRole + 1).toInt();
    }

    static void typeInto(QWidget *widget, const QString &text)
    {
        widget->setFocus();
        QTest::keyClicks(widget, text);
    }

    // A client in Dallas, TX with the same property address; CPhone holds only the empty phone
    // mask.
    const ReportFields smith = {
        {"CFName", QStringLiteral("John")},         {"CLName", QStringLiteral("Smith")},
        {"PAdr1No", QStringLiteral("1234")},        {"PAdr1Name", QStringLiteral("Elm St")},
        {"PCity", QStringLiteral("Dallas")},        {"PState", QStringLiteral("TX")},
        {"CPhone", QStringLiteral("(   )   -    ")}};
};
