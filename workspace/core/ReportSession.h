#pragma once

#include "ReportCatalogue.h"

#include <QObject>
#include <QString>

#include <array>

class AppSettings;
class TMData;
class XbTable;

/*
    The life of the open report: which report is open, its records copied
    into the working tables the pages edit, whether there are unsaved
    changes, saving them back or throwing them away, the locked report's
    refusal, and the edits of a run that ended abnormally offered back at
    the next start.

    The working tables (DBWork_PIReports and DBWork_WDIReports in the work
    folder, opened exclusively) hold at most one record each: the open
    report's.  Pages read and write only these records.  Saving copies them
    into the stored tables field by field in field order, field 0 (the
    report number) aside; a field that cannot take its value is skipped.

    The pages on screen belong to the window; it registers a PageHost so
    that committing stores the page being left and discarding shows the
    page again.  Unsaved changes are mirrored as "SavePending" in the
    settings whenever they change, so a crash while modified leads to the
    recovery question at the next start.

    Questions and warnings go through MessageService.  GUI thread.
*/
class ReportSession : public QObject
{
    Q_OBJECT
public:
    // The page on screen: -4 client details, -3 property, -2 fees, -1
    // realtors, 0 cover page, 1 additional information, 2 to 7 a system
    // category (with its section), 8 summary pages, 9 WDI inspection.
    enum Page {
        ClientDetailsPage = -4,
        PropertyLocationPage = -3,
        FeesPage = -2,
        RealtorsPage = -1,
    };
    static constexpr int GeneralPageCount = 4;

    // What the window does for the session.
    class PageHost
    {
    public:
        virtual ~PageHost() = default;
        // Stores the page into the working record (and posts it).
        virtual void storePage(int page, int section) = 0;
        // Shows the current page again from the working record.
        virtual void reloadPage(int page, int section) = 0;
        // Explains that the report just opened is locked.
        virtual void explainLockedReport(const QString &number) = 0;
        // Writes what the report keeps outside its record (the services
        // charged), as part of saving; throws CorvaneError.
        virtual void saveReportData() { }
    };

    // Commands that need saved data first, each with its own question.
    enum Command {
        OpenReportsCommand,
        ImportReportsCommand,
        DatabaseManagerCommand,
        InspectorManagementCommand,
        MergeReportCommand,
        CloseProgramCommand,
    };

    struct Header
    {
        QString number; // trimmed
        QString numberHint;
        bool locked = false;
        QString clientText; // caption form: "&&" shows one ampersand
        QString clientHint;
        QString propertyText;
    };

    ReportSession(TMData *data, AppSettings *settings, QObject *window);
    ~ReportSession() override;

    void setPageHost(PageHost *host) { m_host = host; }

    // Makes the data module prepare the working tables through this
    // session when the tables are opened; `offerRecovery` says whether the
    // previous run ended abnormally.
    void installWorkTablePreparation();
    void setOfferRecovery(bool offer) { m_offerRecovery = offer; }
    bool restoredWorkingCopy() const { return m_restoredWorkingCopy; }

    // The report to open next (stored form), or the open report's.
    QString currentReportNumber() const { return m_number; }
    void setCurrentReportNumber(const QString &number) { m_number = number; }
    bool isReportOpen() const { return !m_number.trimmed().isEmpty(); }

    // Opens the report named by currentReportNumber(), or nothing when it
    // is empty or not found; emits reportOpened() either way.
    void OpenReport();

    void SetModified(bool changed);
    bool isModified() const { return m_modified; }
    bool isPageDirty() const { return m_pageDirty; }
    void setPageDirty(bool dirty) { m_pageDirty = dirty; }
    void CommitCurrentPage();
    // False when the stored tables could not be written (the user was
    // told); the changes then stay pending.
    bool SaveReport();
    void DiscardChanges(bool reloadPage);
    void AdoptRestoredCopy();
    // Before a command that needs saved data: true to go on.
    bool AskSaveOrDiscard(Command command);
    static QString saveOrDiscardQuestion(Command command);

    // The page on screen, kept by the navigation.
    void setCurrentPage(int page, int section);
    int currentPage() const { return m_page; }
    int currentSection() const { return m_section; }
    // Whether a general information page has been loaded from the working
    // record since it was last (re)filled.
    bool isPageLoaded(int page) const;
    void setPageLoaded(int page, bool loaded);

    int reportFlags() const { return m_reportFlags; }
    void setReportFlags(int flags) { m_reportFlags = flags; }
    bool isLocked() const { return m_locked; }
    ReportCatalogue::Layout layout() const { return m_layout; }
    // The layout of the tree, chosen when the report was opened.
    ReportCatalogue::Layout openedLayout() const { return m_openedLayout; }
    // The property page recomputes the layout while its state is edited.
    void setLayout(ReportCatalogue::Layout layout) { m_layout = layout; }

    const Header &header() const { return m_header; }
    void setClientHeader(const QString &text, const QString &hint);
    void setPropertyHeader(const QString &text);

    // The Inspection Reports window chose a report: its first save counts
    // for the backup reminder again.
    void clearCountedForBackup() { m_countedForBackup = false; }

    TMData *data() const { return m_data; }
    XbTable &work() const;
    XbTable &wdiWork() const;

Q_SIGNALS:
    void modifiedChanged(bool modified);
    void headerChanged();
    // A report was opened, or none is (isReportOpen() tells).
    void reportOpened();
    // Opening a report takes a moment: the window shows it is busy.
    void loadingChanged(bool loading);
    // The working record holds the stored report again (opened, or its
    // changes thrown away): what the pages keep beside it is read anew.
    void changesDiscarded();

private:
    void prepareWorkTable(XbTable &stored, XbTable &work);
    void emptyWorkTable(XbTable &work);
    void showReportHeader(const QString &number, const QString &names, const QString &property);

    TMData *m_data;
    AppSettings *m_settings;
    QObject *m_window;
    PageHost *m_host = nullptr;

    QString m_number;
    int m_reportFlags = 0;
    bool m_locked = false;
    ReportCatalogue::Layout m_layout = ReportCatalogue::Layout::XX;
    ReportCatalogue::Layout m_openedLayout = ReportCatalogue::Layout::XX;
    int m_lockedWarnings = 0;
    bool m_countedForBackup = false;
    bool m_offerRecovery = false;
    bool m_restoredWorkingCopy = false;
    QString m_lastExplainedLocked;

    bool m_modified = false;
    bool m_pageDirty = false;
    std::array<bool, GeneralPageCount> m_pageLoaded = {};
    int m_page = ClientDetailsPage;
    int m_section = -1;
    Header m_header;
};
