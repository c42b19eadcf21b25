// The life of a run without a window: what the start asks and writes, and
// what it leaves when the user declines.

#include "Workspace.h"
#include "AppSettings.h"
#include "FreshProfile.h"
#include "GlobalSettings.h"
#include "ScriptedResponder.h"
#include "TMData.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class WorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override { m_sources = freshProfile(m_dir); }

    // A choice that makes a new inspector, as Inspector Management's New...
    static bool newInspector(Inspectors *inspectors, const QString &, CurrentInspector *chosen)
    {
        InspectorDetails ann;
        ann.firstName = QStringLiteral("Ann");
        ann.lastName = QStringLiteral("Lee");
        const QString code = inspectors->saveInspector(QString(), ann, Inspectors::WriteCertifications);
        return inspectors->LoadCurrentInspector(code, chosen);
    }

    QTemporaryDir m_dir;
    Folders::Sources m_sources;
    TMData m_data;
};

} // namespace

// A whole run: the inspector chosen at the first start, this run marked as
// not ended cleanly until it ends, and the next run starting without a
// choice.
TEST_F(WorkspaceTest, RunRecordsItsStartAndItsCleanEnd)
{
    {
        Workspace w(&m_data, nullptr);
        w.setFolderSources(m_sources);
        ASSERT_EQ(w.prepare(&newInspector, 96), Workspace::Started);
        EXPECT_EQ(w.currentInspector().captionName(), QStringLiteral("Ann Lee"));
        w.recordRunStart();
        EXPECT_FALSE(w.previousRunAbnormal());
        EXPECT_TRUE(GlobalSettings(w.folders().dataRoot()).abnormalEnd());
        w.loadAfterStart();
        EXPECT_TRUE(m_data.DSet_PropDB.isOpen());
        ASSERT_TRUE(w.mayClose());
        w.recordEnd({});
        EXPECT_FALSE(GlobalSettings(w.folders().dataRoot()).abnormalEnd());
        EXPECT_FALSE(m_data.DSet_PropDB.isOpen());
    }
    Workspace next(&m_data, nullptr);
    next.setFolderSources(m_sources);
    const auto refuse = [](Inspectors *, const QString &, CurrentInspector *) { return false; };
    ASSERT_EQ(next.prepare(refuse, 96), Workspace::Started);
    EXPECT_EQ(next.currentInspector().captionName(), QStringLiteral("Ann Lee"));
}

// Declining the inspector choice ends the run: nothing of it is written
// on the way out.
TEST_F(WorkspaceTest, DeclinedChoiceAbandonsTheRun)
{
    Workspace w(&m_data, nullptr);
    w.setFolderSources(m_sources);
    const auto refuse = [](Inspectors *, const QString &, CurrentInspector *) { return false; };
    EXPECT_EQ(w.prepare(refuse, 96), Workspace::Abandoned);
    EXPECT_TRUE(w.isAbandoned());
    EXPECT_TRUE(w.mayClose());
    w.recordEnd({});
    QSettings user(QSettings::NativeFormat, QSettings::UserScope,
                   QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"));
    EXPECT_FALSE(user.contains(QStringLiteral("Notes/TreeViewWidth")));
}

// The backup question comes at every third saved report, and No keeps the
// program open.
TEST_F(WorkspaceTest, BackupQuestionAtEveryThirdChange)
{
    Workspace w(&m_data, nullptr);
    w.setFolderSources(m_sources);
    ASSERT_EQ(w.prepare(&newInspector, 96), Workspace::Started);
    for (const int changed : {1, 2, 3, 4, 6}) {
        w.settings()->setClientsWithNewData(changed);
        ScriptedResponder answers({MessageService::No});
        EXPECT_EQ(w.mayClose(), changed % 3 != 0) << changed;
        EXPECT_EQ(answers.shown().size(), changed % 3 == 0 ? 1u : 0u) << changed;
    }
}
