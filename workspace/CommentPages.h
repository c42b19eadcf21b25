#pragma once

#include "CommentEditing.h"

#include <QObject>

#include <functional>
#include <memory>

class PreparedInEditor;
class PreparedLibrary;
class QAction;
class QMenu;
class QWidget;
class RichDocument;
class RichTextEdit;
class SystemPagePanel;
class WPToolBar;
class Workspace;

/*
    The pages of the open report that are written as rich text: the cover
    page (WPRichText_CP), the additional information and every system
    section (WPRichText_PI, below the section's check boxes and pulldowns),
    and the summary pages (WPRichText_Summary).

    Each page is loaded from the working record when it is shown and stored
    into it when the session commits it.  Whether a page is complete lives
    in its tree icon between load and store; the main window keeps the tree,
    so it lends the icons through PageIcons.
*/
class CommentPages : public QObject, private CommentEditing::Host
{
    Q_OBJECT
public:
    struct PageIcons
    {
        // The icon of the node of a page (8 to 11), or -1 without one.
        std::function<int(int category, int section)> icon;
        std::function<void(int category, int section, int icon)> setIcon;
    };

    CommentPages(Workspace *workspace, const PageIcons &icons, QWidget *parent);
    ~CommentPages() override;

    SystemPagePanel *sectionPanel() const { return m_sectionPanel; }
    WPToolBar *toolBar() const { return m_toolBar; }
    CommentEditing *editing() const { return m_editing; }
    // The editor of a category (0, 1 to 7 share one, 8), else null.
    RichTextEdit *editor(int category) const;
    RichDocument *document(int category) const;

    // The library's commands: "Use Related Comment Item" (filled again
    // whenever `tools` opens) and AutoPaste.
    void bindLibraryCommands(const std::function<QAction *(const QString &)> &action, QMenu *tools);
    PreparedInEditor *prepared() const { return m_prepared; }
    // The prepared comments folder of the page shown, or empty.
    QString pageFolder() const;
    // F4 and Ctrl+F4: the prepared comments window, for browsing or with
    // the current comment (or its selection) as a new prepared comment.
    void browsePreparedComments();
    void saveAsPreparedComment();
    // The description Save As proposes for a text: up to the first line
    // break, 50 characters, printable ASCII only, "new" when nothing is left.
    static QString proposedDescription(const QString &text);

    // A report was opened (or none is): the summary counts as not loaded.
    void reportOpened();
    // Shows and loads the page; categories 0 to 8.
    void showPage(int category, int section);
    void hidePages();
    // Writes the page into the working record and posts it.
    void storePage(int category, int section);
    bool isLoadingPage() const override { return m_loading; }

private:
    void loadTextPage(int category);
    void storeTextPage(int category);
    void loadSystemPage(int category, int section);
    void saveSystemPage(int category, int section);
    void readPage(int category, const QString &field);
    void applyGeometry(int category);
    void finishLoad(RichTextEdit *editor, bool readOnly);
    void loadSummaryTemplate();
    int pageCategory(const RichTextEdit *editor) const;

    // CommentEditing::Host
    QFont commentFont() const override;
    bool isReportLocked() const override;
    bool isReportModified() const override;
    void markReportChanged() override;
    void markPageEdited() override;
    void storeCurrentPage() override;
    bool isComplete(const RichTextEdit *editor) const override;
    bool toggleComplete(RichTextEdit *editor) override;
    void commentModified(RichTextEdit *editor) override;
    RichTextEdit *loadedSummaryEditor() override;
    void storeSummary() override;
    bool isPageAreaShown() const override;
    void openLibraryWindow(const QString &description, const QByteArray &rtf, bool pending);

    Workspace *m_workspace;
    PageIcons m_icons;
    std::unique_ptr<PreparedLibrary> m_library;
    PreparedInEditor *m_prepared = nullptr;
    CommentEditing *m_editing = nullptr;
    SystemPagePanel *m_sectionPanel = nullptr;
    WPToolBar *m_toolBar = nullptr;
    RichTextEdit *m_editors[3] = {}; // cover, section, summary
    RichDocument *m_documents[3] = {};
    bool m_loading = false;
    bool m_summaryLoaded = false;
    // The summary's header, footer and styles of the layout last loaded.
    int m_summaryLayout = -1;
    RichDocument *m_summaryTemplate = nullptr;
};
