/*
 * Gives each test an inspector database under a fresh temporary folder. SetUp builds program and
 * appdata folders, copies the virgin database archive beside the program, prepares the shared
 * database and the space of inspector "00001", then points m_data's tables at that inspector.
 * storedField reads one field of a stored row straight from its table for checks.
 */
#pragma once

// An inspector's database below a temporary folder, for the reference
// tables and their editors.

#include "Folders.h"
#include "Inspectors.h"
#include "TMData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Folders::Sources s;
        s.executableDir = m_dir.filePath(QStringLiteral("program"));
        s.shellAppData = m_dir.filePath(QStringLiteral("appdata"));
        QDir().mkpath(s.executableDir);
        QFile::copy(QStringLiteral(CPI_BIN_DIR "/VirginDatabase.zip"),
                    s.executableDir + QLatin1String("/VirginDatabase.zip"));
        Folders folders = Folders::resolve(s);
        QString problem;
        ASSERT_EQ(Inspectors::PrepareSharedDatabase(folders, &problem), Inspectors::SpaceReady);
        ASSERT_EQ(Inspectors::PrepareDatabaseSpace(&folders, QStringLiteral("00001"), &problem),
                  Inspectors::SpaceReady)
            << problem.toStdString();
        m_data.setFolders(folders);
        m_data.PointTablesAtInspector();
    }

    // A field of a stored entry as the table holds it, padding dropped.
    QString storedField(XbTable &table, const QString &tag, const QString &code, const char *field)
    {
        TMData::OpenGuard open(m_data, table);
        TMData::TagGuard guard(table);
        table.setIndexTag(tag);
        if (!table.findKey(code.leftJustified(table.definedSize(0), QLatin1Char(' '))))
            return QStringLiteral("<none>");
        return table.text(QLatin1String(field), XbTable::TrimTrailingBlanks);
    }

    QTemporaryDir m_dir;
    TMData m_data;
};
