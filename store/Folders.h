#pragma once

#include <QString>

class RichDocument;

/*
    Where the program keeps its files, and the path macros of stored picture
    references.

    Every folder text ends with "/".  Stored references inside documents keep
    the Windows form ("%irPath%\kitchen.jpg") so databases move between
    systems unchanged; ExpandPathMacro() expands the macro and
    localFilePath() turns the result into a path this system opens.

        InstallDir            the executable's folder: Templates/, the empty
                              database set, the user's guides
        TemplatesDir          InstallDir + "Templates/"
        DocumentsDir          the user's documents folder (backups, exports)
        DataRoot              everything that changes
        SharedDatabaseDir     DataRoot + "Database/": the inspector list and one
                              folder per inspector
        InspectorDatabaseDir  SharedDatabaseDir + DBCode + "/", once chosen
        WorkDir               DataRoot + "Temp/": the open report's working tables

    A value type; the main window owns the one in use and hands it on.
*/
class Folders
{
public:
    // What the resolution starts from, as found on this machine.
    struct Sources
    {
        QString executableDir; // the folder of the running program
        QString appDataSetting; // "AppData" of the product settings; may be empty
        QString personalFolder; // the user's documents folder; may be empty
        QString shellAppData; // the per-user application data folder; may be empty
    };

    Folders() = default;

    // The folders of this run, following the installation's "AppData"
    // value when it names an existing folder.
    static Folders resolve(const Sources &sources);
    // The sources of the running program on this system.
    static Sources systemSources(const QString &appDataSetting);

    QString installDir() const { return m_installDir; }
    QString templatesDir() const { return m_installDir + QLatin1String("Templates/"); }
    QString documentsDir() const { return m_documentsDir; }
    QString dataRoot() const { return m_dataRoot; }
    QString sharedDatabaseDir() const { return m_dataRoot + QLatin1String("Database/"); }
    QString workDir() const { return m_dataRoot + QLatin1String("Temp/"); }
    QString globalSettingsFile() const { return m_dataRoot + QLatin1String("CorvanePIGlobalSettings.ini"); }

    // Empty until an inspector is chosen.
    QString inspectorDatabaseDir() const { return m_inspectorDatabaseDir; }
    void setInspectorDBCode(const QString &dbCode);

    // The report whose pictures "%irPath%" and "%dbPath%" refer to.
    QString currentReportNumber() const { return m_currentReportNumber; }
    void setCurrentReportNumber(const QString &number) { m_currentReportNumber = number; }

    // The folder name of an image repository: the trimmed name with the
    // characters \ / : * ? " < > | replaced by "_"; an empty name is the
    // prepared comments' repository.
    static QString imageRepositoryName(const QString &name);
    QString ImageRepositoryDir(const QString &name) const;
    // The folder, created when missing; empty when it cannot be created
    // (the caller shows imageRepositoryMessage()).
    QString EnsureImageRepository(const QString &name) const;
    static QString imageRepositoryMessage(const QString &folder);
    // Moves the repository of a deleted report to the trash.
    void DeleteImageRepository(const QString &name) const;

    // The file names (without folder) of the linked pictures of every part
    // of a comment, each once whatever its letter case, in document order.
    static QStringList linkedPictureNames(const RichDocument &document);

    /*
        A comment moving between a report and the prepared comments
        library: the pictures its linked image objects name that exist in
        the source repository are copied into the target repository, and the
        objects are linked there ("%irPath%\" for a report, "%pcPath%\" for
        the library, whose name is empty).  A picture of the same name
        already in the target is used when its bytes are the same; a
        different one keeps its place and the copy gets a free name
        ("a-2.jpg").  Returns false when the target cannot be created (the
        message says where) or a copy fails; the document is then linked to
        what was copied.
    */
    bool CopyCommentImages(const QString &sourceName, const QString &targetName, RichDocument *document,
                           QString *message = nullptr) const;

    // A stored path with its leading macro expanded; the rest of the path,
    // and any path without a macro at its start, stays as it was.
    QString ExpandPathMacro(const QString &storedPath) const;
    // ExpandPathMacro() with the backslashes of the stored form turned into
    // this system's separators: a path to open.
    QString localFilePath(const QString &storedPath) const;

    static QString IncludeTrailingBackslash(const QString &folder);

private:
    QString m_installDir;
    QString m_documentsDir;
    QString m_dataRoot;
    QString m_inspectorDatabaseDir;
    QString m_currentReportNumber;
};
