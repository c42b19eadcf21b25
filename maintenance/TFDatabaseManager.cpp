/*
 * Builds the Database Manager window as a grid of six operation buttons, each beside its wrapped
 * explanation, and sends each button's click to its own slot. Pack/Repair and Export create their
 * dialogs on the stack with the shared data and settings and run them modally. Backup, Restore,
 * Merge and Merge V2 call the OperationDialog callbacks stored by the setters, which also enable
 * the matching button. The three callbacks that replace or add records set m_reloadNeeded once
 * they return, which the caller reads through reloadNeeded() after this window closes.
 */
#include "TFDatabaseManager.h"

#include "TFExportFields.h"
#include "TFPackDB.h"
#include "UserGuide.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFDatabaseManager::TFDatabaseManager(TMData *data, AppSettings *settings, GlobalSettings *global,
                                     QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_settings(settings)
    , m_global(global)
{
    setObjectName(QStringLiteral("TFDatabaseManager"));
    setWindowTitle(QStringLiteral("Database Manager"));

    Label1 =
        new QLabel(QStringLiteral("Welcome to the Database Manager\nPlease select the database operation "
                                  "you want to perform"),
                   this);
    QFont heading = Label1->font();
    heading.setBold(true);
    Label1->setFont(heading);
    Label1->setStyleSheet(QStringLiteral("color: navy;"));
    Label1->setAlignment(Qt::AlignCenter);

    // Row ties each button and label member to its object name, caption and text, so one loop can
    // create and place all six pairs; the members are filled through the pointer-to-pointer
    // fields.
    struct Row
    {
        QPushButton **button;
        const char *buttonName;
        const char *caption;
        QLabel **label;
        const char *labelName;
        const char *explanation;
    };
    // The array order is the grid row order: Pack/Repair on row 0 down to Export on row 5.
    const Row rows[] = {
        {&Btn_PackRepair, "Btn_PackRepair", "&Pack/Repair", &Label_Packup, "Label_Packup",
         "Cleans up your database and check for errors.  Any previously deleted records will be purged, "
         "saving disk space."},
        {&Btn_Backup, "Btn_Backup", "&Backup", &Label_Backup, "Label_Backup",
         "Saves your database files for installation of your data onto another computer, or for recovery in "
         "case of catastrophic database or disk failure."},
        {&Btn_Restore, "Btn_Restore", "&Restore", &Label_Restore, "Label_Restore",
         "Replaces your database with a database from a backup.  Use to install a database from another "
         "computer or to recover from a catastrophic database or disk failure."},
        {&Btn_Merge, "Btn_Merge", "&Merge", &Label_Merge, "Label_Merge",
         "Merges records from another database into your database.  This will preserve any existing records "
         "you might already have."},
        {&Btn_MergeV2, "Btn_MergeV2", "Merge V&2", &Label_MergeV2, "Label_MergeV2",
         "Converts and merges records from a database backup that was made with CorvanePI Version 2.x.  "
         "Existing database records will be preserved."},
        {&Btn_Export, "Btn_Export", "E&xport", &Label2, "Label2",
         "Allows selection of various database fields to be exported to a tab delimited text file that can "
         "then be imported into other applications."},
    };
    auto *grid = new QGridLayout;
    int line = 0;
    // Each pass writes the new widget through the stored member address, so after the loop every
    // Btn_ and Label_ member named in rows is non-null, which the disabling loop and the connects
    // below rely on.
    for (const Row &row : rows) {
        *row.button = new QPushButton(QLatin1String(row.caption), this);
        (*row.button)->setObjectName(QLatin1String(row.buttonName));
        (*row.button)->setMinimumWidth(100);
        *row.label = new QLabel(QLatin1String(row.explanation), this);
        (*row.label)->setObjectName(QLatin1String(row.labelName));
        (*row.label)->setWordWrap(true);
        // Top alignment keeps a button at the top of its cell when its label wraps onto several
        // lines.
        grid->addWidget(*row.button, line, 0, Qt::AlignTop);
        grid->addWidget(*row.label, line, 1);
        ++line;
    }
    // Only the explanation column stretches; the button column keeps the buttons' width of at
    // least 100.
    grid->setColumnStretch(1, 1);
    // Each stays disabled until the program installs its dialog.
    for (QPushButton *button : {Btn_Backup, Btn_Restore, Btn_Merge, Btn_MergeV2})
        button->setEnabled(false);

    Btn_Close = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    Btn_Help = new QPushButton(QStringLiteral("&Help"), this);
    Btn_Help->setObjectName(QStringLiteral("Btn_Help"));
    connect(Btn_Help, &QPushButton::clicked, this,
            [this] { UserGuide::openTopic(this, QStringLiteral("DatabaseManager")); });
    Label1->setObjectName(QStringLiteral("Label1"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Close);
    buttons->addWidget(Btn_Help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(560, 420);

    connect(Btn_PackRepair, &QPushButton::clicked, this, &TFDatabaseManager::Btn_PackRepairClick);
    connect(Btn_Backup, &QPushButton::clicked, this, &TFDatabaseManager::Btn_BackupClick);
    connect(Btn_Restore, &QPushButton::clicked, this, &TFDatabaseManager::Btn_RestoreClick);
    connect(Btn_Merge, &QPushButton::clicked, this, &TFDatabaseManager::Btn_MergeClick);
    connect(Btn_MergeV2, &QPushButton::clicked, this, &TFDatabaseManager::Btn_MergeV2Click);
    connect(Btn_Export, &QPushButton::clicked, this, &TFDatabaseManager::Btn_ExportClick);
    // Close accepts, but the dialog's result carries nothing; the reload need is reported only
    // through reloadNeeded().
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TFDatabaseManager::~TFDatabaseManager() = default;

// Enables Backup only for a non-empty callback; passing an empty std::function disables the button
// again and turns Btn_BackupClick into a no-op.
void TFDatabaseManager::setBackupDialog(const OperationDialog &dialog)
{
    m_backup = dialog;
    Btn_Backup->setEnabled(bool(dialog));
}

// Same rule as setBackupDialog, for Restore.
void TFDatabaseManager::setRestoreDialog(const OperationDialog &dialog)
{
    m_restore = dialog;
    Btn_Restore->setEnabled(bool(dialog));
}

// Same rule as setBackupDialog, for Merge.
void TFDatabaseManager::setMergeDialog(const OperationDialog &dialog)
{
    m_merge = dialog;
    Btn_Merge->setEnabled(bool(dialog));
}

// Same rule as setBackupDialog, for Merge V2.
void TFDatabaseManager::setMergeV2Dialog(const OperationDialog &dialog)
{
    m_mergeV2 = dialog;
    Btn_MergeV2->setEnabled(bool(dialog));
}

// TFPackDB closes the tables for its run and reopens them in its own done() when the report table
// had been open, so this slot sets no flag.
void TFDatabaseManager::Btn_PackRepairClick()
{
    TFPackDB dialog(m_data, m_settings, m_global, this);
    dialog.exec();
}

// Unlike the three slots below, Backup leaves m_reloadNeeded as it was.
void TFDatabaseManager::Btn_BackupClick()
{
    if (m_backup)
        m_backup(this);
}

void TFDatabaseManager::Btn_RestoreClick()
{
    if (!m_restore)
        return;
    // The callback returns void, so there is no outcome to check; the flag is set as soon as it
    // returns, even if the user cancelled inside it.
    m_restore(this);
    m_reloadNeeded = true;
}

void TFDatabaseManager::Btn_MergeClick()
{
    if (!m_merge)
        return;
    m_merge(this);
    m_reloadNeeded = true;
}

void TFDatabaseManager::Btn_MergeV2Click()
{
    if (!m_mergeV2)
        return;
    m_mergeV2(this);
    m_reloadNeeded = true;
}

// Export changes no table, so the reload flag stays unchanged.
void TFDatabaseManager::Btn_ExportClick()
{
    TFExportFields dialog(m_data, m_settings, this);
    dialog.exec();
}
