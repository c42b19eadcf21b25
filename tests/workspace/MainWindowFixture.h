#pragma once

#include "FreshProfile.h"
#include "Inspectors.h"
#include "TFPropInspMain.h"
#include "TMData.h"

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Tests of the main window: an empty profile for each case, an inspector
// chosen beforehand when the case needs one, and the window started as the
// program starts it.
class MainWindowTest : public ::testing::Test
{
protected:
    // Each case starts from an empty profile with a company name, so the
    // start does not stop for Company Information; the cases about that
    // remove the name.
    void SetUp() override
    {
        m_sources = freshProfile(m_dir);
        userSettings().setValue(QStringLiteral("Company Information/Name"),
                                QStringLiteral("Test Home Inspections"));
    }

    static InspectorDetails janeDoe()
    {
        InspectorDetails jane;
        jane.firstName = QStringLiteral("Jane");
        jane.middleInitial = QStringLiteral("Q");
        jane.lastName = QStringLiteral("Doe");
        return jane;
    }

    // An inspector who is already chosen, so the window starts without asking.
    void addCurrentInspector(const InspectorDetails &who = janeDoe())
    {
        Folders folders = Folders::resolve(m_sources);
        QString problem;
        ASSERT_EQ(Inspectors::PrepareSharedDatabase(folders, &problem), Inspectors::SpaceReady)
            << problem.toStdString();
        TMData data;
        data.setFolders(folders);
        data.PointTablesAtInspector();
        Inspectors inspectors(&data);
        const QString code = inspectors.saveInspector(QString(), who, Inspectors::WriteCertifications);
        userSettings().setValue(QStringLiteral("Notes/Current Inspector"), code);
    }

    QString dataRoot() const { return m_dir.filePath(QStringLiteral("appdata/CorvanePI/")); }

    // Starts the window as the program does.  Without a last report the
    // start opens Inspection Reports; unless `keepReports`, it is cancelled.
    std::unique_ptr<TFPropInspMain> startWindow(bool keepReports = false)
    {
        auto w = std::make_unique<TFPropInspMain>();
        w->setDataModule(&m_data);
        w->setFolderSources(m_sources);
        QTimer dismiss;
        if (!keepReports) {
            QObject::connect(&dismiss, &QTimer::timeout, [] {
                QWidget *modal = QApplication::activeModalWidget();
                if (modal && modal->objectName() == QLatin1String("FReportFolders"))
                    static_cast<QDialog *>(modal)->reject();
            });
            dismiss.start(10);
        }
        w->show();
        for (int i = 0; i < 200 && !w->isStartupFinished() && !w->isTerminationRequested(); ++i)
            QTest::qWait(10);
        return w;
    }

    QSettings userSettings() const
    {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                         QStringLiteral("Corvane Computer Solutions, Inc."), QStringLiteral("CorvanePI3"));
    }

    QTemporaryDir m_dir;
    Folders::Sources m_sources;
    TMData m_data;
};
