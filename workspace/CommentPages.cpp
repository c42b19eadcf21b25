/*
 * Drives the three comment editors of an open report: the cover page, a shared editor for the
 * additional information and every system section, and the summary. showPage picks the editor for
 * a category and fills its document from the report's work record; for system sections it also
 * fills the section panel. storePage writes the document, and for sections the panel's values,
 * back to that record. The summary gets its header and footer from a per-layout template and,
 * optionally, a custom footer; these are stripped again before it is stored. Completion lives in
 * the report flags for text pages and in the page icons for sections, and m_loading keeps loads
 * from marking the report changed.
 */
#include "CommentPages.h"

#include "AppSettings.h"
#include "CorvaneError.h"
#include "Folders.h"
#include "MessageService.h"
#include "PageStatus.h"
#include "PreparedFolders.h"
#include "PreparedInEditor.h"
#include "PreparedLibrary.h"
#include "ReportSession.h"
#include "RichDocument.h"
#include "RichTextEdit.h"
#include "SystemPage.h"
#include "SystemPagePanel.h"
#include "TFResponses.h"
#include "TMData.h"
#include "TextPages.h"
#include "WPToolBar.h"
#include "Workspace.h"
#include "XbRecordEdit.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

using namespace ReportCatalogue;

namespace {

// Indexes both m_editors and m_documents, which are built in this order in the constructor.
enum EditorIndex { CoverEditor, SectionEditor, SummaryEditor };

// Maps every category from AdditionalInfo to LastSystemCategory onto the one section editor. It
// returns -1 for any other category without an editor, which callers treat as "no page".
int editorIndex(int category)
{
    if (category == CoverPage)
        return CoverEditor;
    if (category == SummaryPages)
        return SummaryEditor;
    return category >= AdditionalInfo && category <= LastSystemCategory ? SectionEditor : -1;
}

// Relies on pageIcon numbering both complete icons at or above pageIcon(true, false) and the
// incomplete ones below it, so completeness is a single compare.
bool iconComplete(int icon)
{
    return icon >= pageIcon(true, false);
}

} // namespace

// parent must be non-null, since its window is used. Every widget starts hidden until showPage
// picks one.
CommentPages::CommentPages(Workspace *workspace, const PageIcons &icons, QWidget *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_icons(icons)
{
    m_editing = new CommentEditing(this, workspace->settings(), parent->window());
    m_sectionPanel = new SystemPagePanel(workspace->data(), &workspace->pulldowns(), parent);
    m_sectionPanel->hide();
    // Loading a section fills the panel, which emits changed; without the m_loading check, merely
    // opening a section would mark the report modified.
    connect(m_sectionPanel, &SystemPagePanel::changed, this, [this] {
        if (!m_loading)
            markReportChanged();
    });
    m_toolBar = new WPToolBar(parent);
    m_toolBar->setObjectName(QStringLiteral("WPToolBar"));
    m_toolBar->hide();
    m_editing->setToolBar(m_toolBar);

    // Object names in EditorIndex order: cover, section, summary.
    const char *const names[] = {"WPRichText_CP", "WPRichText_PI", "WPRichText_Summary"};
    for (int i = 0; i < 3; ++i) {
        m_documents[i] = new RichDocument(this);
        m_editors[i] = new RichTextEdit(parent);
        m_editors[i]->setObjectName(QLatin1String(names[i]));
        m_editors[i]->setRichDocument(m_documents[i]);
        // The section editor's view mode is set again by showPage, since the additional
        // information uses page view.
        m_editors[i]->setViewMode(i == SectionEditor ? RichTextEdit::ContinuousView : RichTextEdit::PageView);
        m_editors[i]->hide();
        m_editing->addEditor(m_editors[i], CommentEditing::CommentEditor);
    }
    m_editing->setSummaryEditor(m_editors[SummaryEditor]);
    m_library = std::make_unique<PreparedLibrary>(*workspace->data());
    // The folder is asked for on each use, so the prepared comments always follow the current page
    // and section.
    m_prepared = new PreparedInEditor(
        m_library.get(), [this] { return pageFolder(); }, parent->window());
    // Copies a library comment's pictures into the current report's folder. The arguments are the
    // reverse of saveAsPreparedComment's call; a failure is reported, but the comment stays
    // inserted.
    m_prepared->setPictureCopier([this](RichDocument *comment) {
        QString message;
        const QString report = m_workspace->session()->currentReportNumber().trimmed();
        if (!m_workspace->folders().CopyCommentImages(QString(), report, comment, &message))
            MessageService::error(m_editors[SectionEditor]->window(), message);
    });
    // Entering an editor retargets the prepared-comment menus to it, with its WDI-form state, and
    // rebuilds them.
    connect(m_editing, &CommentEditing::currentEditorEntered, m_prepared, [this](RichTextEdit *editor) {
        m_prepared->setCurrentEditor(editor, m_editing->isWdiForm(editor));
        m_prepared->rebuildMenus();
    });
    m_summaryTemplate = new RichDocument(this);
}

// The documents are children of this object, but the editors belong to the parent widget and
// outlive it, so they are detached before the documents are deleted.
CommentPages::~CommentPages()
{
    for (RichTextEdit *editor : m_editors)
        editor->setRichDocument(nullptr);
}

RichTextEdit *CommentPages::editor(int category) const
{
    const int i = editorIndex(category);
    return i < 0 ? nullptr : m_editors[i];
}

RichDocument *CommentPages::document(int category) const
{
    const int i = editorIndex(category);
    return i < 0 ? nullptr : m_documents[i];
}

// The section editor reports the current page when that page is in the section range; otherwise it
// falls back to AdditionalInfo.
int CommentPages::pageCategory(const RichTextEdit *editor) const
{
    if (editor == m_editors[CoverEditor])
        return CoverPage;
    if (editor == m_editors[SummaryEditor])
        return SummaryPages;
    if (editor == m_editors[SectionEditor]) {
        const int page = m_workspace->session()->currentPage();
        return page >= AdditionalInfo && page <= LastSystemCategory ? page : AdditionalInfo;
    }
    return -1;
}

// action may return null for an unknown name, and the popup may lack an item; each browse and save
// command is connected only when present, so menu and popup can each lack it.
void CommentPages::bindLibraryCommands(const std::function<QAction *(const QString &)> &action, QMenu *tools)
{
    m_prepared->setMenus(action(QStringLiteral("Menu_UseRelatedComment")), m_editing->popupMenu());
    connect(tools, &QMenu::aboutToShow, m_prepared, &PreparedInEditor::rebuildMenus);
    connect(action(QStringLiteral("Menu_AutoPaste")), &QAction::triggered, m_prepared,
            &PreparedInEditor::autoPaste);
    QMenu *popup = m_editing->popupMenu();
    for (QAction *browse : {action(QStringLiteral("Menu_BrowseCannedComments")),
                            popup->findChild<QAction *>(QStringLiteral("PMenu_BrowseCannedComments"))}) {
        if (browse)
            connect(browse, &QAction::triggered, this, &CommentPages::browsePreparedComments);
    }
    for (QAction *save : {action(QStringLiteral("Menu_SaveAsCannedComment")),
                          popup->findChild<QAction *>(QStringLiteral("PMenu_SaveAsCannedComment"))}) {
        if (save)
            connect(save, &QAction::triggered, this, &CommentPages::saveAsPreparedComment);
    }
}

// Takes the text up to the first line or paragraph break, cuts it to 50 characters and keeps only
// code points 32 to 127. For example, "Roof leaks\nSee photo" gives "Roof leaks". Text with
// nothing printable on its first line gives "new". The result itself is not trimmed.
QString CommentPages::proposedDescription(const QString &text)
{
    // Also matches U+2029, which QTextCursor::selectedText uses for paragraph breaks.
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]")));
    const QString line = (end < 0 ? text : text.left(end)).left(50);
    QString description;
    for (QChar c : line) {
        if (c.unicode() >= 32 && c.unicode() <= 127)
            description.append(c);
    }
    return description.trimmed().isEmpty() ? QStringLiteral("new") : description;
}

void CommentPages::browsePreparedComments()
{
    openLibraryWindow(QString(), QByteArray(), false);
}

/*
    The selection, or the whole comment, becomes the body of a new
    prepared comment; its pictures go to the library's picture folder and
    are linked there, in the copy only.
*/
void CommentPages::saveAsPreparedComment()
{
    RichTextEdit *editor = m_editing->currentEditor();
    if (!editor)
        return;
    QTextCursor selection = editor->textCursor();
    const bool selected = selection.hasSelection();
    // textCursor() returns a copy, so selecting the whole document here leaves the editor's own
    // selection unchanged.
    if (!selected)
        selection.select(QTextCursor::Document);
    RichDocument body;
    // The new body starts from the comment font, so inserted text with no font of its own keeps
    // the editor's look.
    TextPages::resetToCommentFont(&body, m_workspace->settings()->preferences());
    QTextCursor(body.body()).insertFragment(selection.selection());
    QString message;
    const QString report = m_workspace->session()->currentReportNumber().trimmed();
    // Copies pictures from the report to the library, in the copy only; on failure the library
    // window still opens with the text.
    if (!m_workspace->folders().CopyCommentImages(report, QString(), &body, &message))
        MessageService::error(editor->window(), message);
    const QString text = selected ? selection.selectedText() : editor->document()->toPlainText();
    // An empty body is passed as empty RTF rather than as an empty document's RTF.
    openLibraryWindow(proposedDescription(text), body.isEmpty() ? QByteArray() : body.toRtf(), true);
}

// Opens the library modally. Page captions are set only while a page is current, and the section
// caption is empty when the section index is out of range. "Use" is offered only with a current
// editor, captured at opening.
void CommentPages::openLibraryWindow(const QString &description, const QByteArray &rtf, bool pending)
{
    ReportSession *session = m_workspace->session();
    RichTextEdit *editor = m_editing->currentEditor();
    QWidget *window = m_editors[SectionEditor]->window();
    TFResponses library(m_workspace->data(), m_workspace->settings(), m_workspace->folders(), window);
    library.setStartFolder(pageFolder());
    const int page = session->currentPage();
    if (page >= 0) {
        const QList<Section> list = sections(session->openedLayout(), page);
        const int section = session->currentSection();
        library.setPageCaptions(categoryItem(page),
                                section >= 0 && section < list.size() ? list.at(section).text : QString());
    }
    library.setUseEnabled(editor != nullptr);
    if (pending)
        library.setPendingComment(description, rtf);
    connect(&library, &TFResponses::useComment, this, [this, editor](const QString &code) {
        if (editor)
            m_prepared->insertComment(editor, code, PreparedInEditor::InsertAtCaret);
    });
    // exec() blocks until the window closes, so the reload and menu rebuild below see any changes
    // made in it.
    library.exec();
    // The library may have changed.
    try {
        m_library->reload();
    } catch (const CorvaneError &) {
        // Read again at the next report.
    }
    m_prepared->rebuildMenus();
    if (editor)
        editor->setFocus();
}

// Returns an empty folder when no report or page is open, when the folders table is closed or when
// the lookup throws. The section is passed only for system categories, and the last argument says
// whether the layout belongs to the Trec7A family.
QString CommentPages::pageFolder() const
{
    ReportSession *session = m_workspace->session();
    XbTable &folders = m_workspace->data()->DSet_PrepFolders;
    const int page = session->currentPage();
    if (!session->isReportOpen() || page < 0 || !folders.isOpen())
        return {};
    try {
        return PreparedFolders::FolderForPage(folders, page,
                                              isSystemCategory(page) ? session->currentSection() : -1,
                                              family(session->openedLayout()) == Family::Trec7A);
    } catch (const CorvaneError &) {
        return {};
    }
}

// Called for each newly opened report; the section panel is switched to its layout.
void CommentPages::reportOpened()
{
    // The library as it is now, for the related comments and AutoPaste.
    try {
        if (m_workspace->data()->DSet_PrepFolders.isOpen())
            m_library->reload();
    } catch (const CorvaneError &) {
        // Read again when the menus are next built.
    }
    // The summary's template stays while reports of its layout follow.
    m_summaryLoaded = false;
    m_sectionPanel->setReportLayout(m_workspace->session()->openedLayout());
}

void CommentPages::hidePages()
{
    m_sectionPanel->hide();
    m_toolBar->hide();
    for (RichTextEdit *editor : m_editors)
        editor->hide();
}

// A category without an editor hides everything. Otherwise only the matching editor is shown, and
// the panel appears only for system sections.
void CommentPages::showPage(int category, int section)
{
    const int shown = editorIndex(category);
    if (shown < 0) {
        hidePages();
        return;
    }
    m_sectionPanel->setVisible(isSystemCategory(category));
    m_toolBar->show();
    // The additional information is laid out in pages, a section as one
    // run of text with its manual page breaks.
    m_editors[SectionEditor]->setViewMode(category == AdditionalInfo ? RichTextEdit::PageView
                                                                     : RichTextEdit::ContinuousView);
    for (int i = 0; i < 3; ++i)
        m_editors[i]->setVisible(i == shown);
    if (isSystemCategory(category))
        loadSystemPage(category, section);
    else
        loadTextPage(category);
}

// Categories with no editor and not in the section range are ignored.
void CommentPages::storePage(int category, int section)
{
    if (isSystemCategory(category))
        saveSystemPage(category, section);
    else if (editorIndex(category) >= 0)
        storeTextPage(category);
}

/*
    Every page: the colours of the marks and the zoom, the comment font as
    the default, the memo, then the page's geometry over what the memo
    brought of its own.  A long comment reads far faster with no editor
    laying it out and marking it paragraph by paragraph, so the document is
    read apart from its editor, which lays it out once when it gets it back.
*/
void CommentPages::readPage(int category, const QString &field)
{
    RichTextEdit *edit = editor(category);
    RichDocument *doc = document(category);
    m_editing->applyDisplaySettings(edit);
    // Detached so the loads below run without the editor; the scope guard reattaches the document
    // on every exit, including an exception other than CorvaneError.
    edit->setRichDocument(nullptr);
    const auto attach = qScopeGuard([edit, doc] { edit->setRichDocument(doc); });
    TextPages::resetToCommentFont(doc, m_workspace->settings()->preferences());
    try {
        // An empty field leaves the reset, blank page with only the geometry applied.
        if (!field.isEmpty())
            TMData::LoadRichText(doc, m_workspace->session()->work(), field);
    } catch (const CorvaneError &e) {
        // After a read error the page shows whatever was loaded before the failure, still with its
        // geometry.
        MessageService::error(edit, QStringLiteral("The page could not be read from the report."), e);
    }
    applyGeometry(category);
}

// After the memo: what it brought of a page setup gives way to the page's.
void CommentPages::applyGeometry(int category)
{
    RichDocument *doc = document(category);
    // The paper height comes from the document itself, so the margins are worked out for the page
    // size the memo brought.
    TextPages::applyGeometry(doc,
                             TextPages::geometry(category, m_workspace->session()->openedLayout(),
                                                 m_workspace->settings()->preferences().clientInfoStyle,
                                                 doc->pageSetup().paperHeight));
}

void CommentPages::finishLoad(RichTextEdit *editor, bool readOnly)
{
    editor->setReadOnly(readOnly);
    m_editing->pageShown(editor, readOnly);
    // Clearing the stacks keeps the load itself from being undone.
    editor->document()->clearUndoRedoStacks();
}

void CommentPages::loadTextPage(int category)
{
    ReportSession *session = m_workspace->session();
    RichTextEdit *edit = editor(category);
    RichDocument *doc = document(category);
    m_loading = true;
    // The guard clears m_loading even if loading throws.
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    // The template is read before the memo so it can be copied into the header and footer parts
    // right after.
    if (category == SummaryPages)
        loadSummaryTemplate();
    readPage(category, TextPages::memoField(category));
    if (category == SummaryPages) {
        // The header and footer come from the templates and the custom
        // footer; they are shown, never stored.
        for (RichDocument::Part part : {RichDocument::FirstPageHeader, RichDocument::Header,
                                        RichDocument::FirstPageFooter, RichDocument::Footer})
            doc->part(part)->clear();
        if (!m_summaryTemplate->isEmpty()) {
            for (RichDocument::Part part : {RichDocument::FirstPageHeader, RichDocument::Header,
                                            RichDocument::FirstPageFooter, RichDocument::Footer}) {
                QTextCursor(doc->part(part))
                    .insertFragment(QTextDocumentFragment(m_summaryTemplate->part(part)));
            }
        }
        TMData *data = m_workspace->data();
        // The custom footer applies only when the preference is on and both prepared tables are
        // open. It replaces just the Footer part; the first-page footer keeps the template's.
        if (m_workspace->settings()->preferences().useCustomFooter && data->DSet_PrepFolders.isOpen()
            && data->DSet_PrepComments.isOpen()) {
            try {
                const QByteArray footer =
                    TextPages::customFooter(data->DSet_PrepFolders, data->DSet_PrepComments);
                if (!footer.isEmpty()) {
                    RichDocument text;
                    text.loadRtf(footer);
                    doc->part(RichDocument::Footer)->clear();
                    QTextCursor(doc->part(RichDocument::Footer))
                        .insertFragment(QTextDocumentFragment(text.body()));
                }
            } catch (const CorvaneError &) {
                // Without its custom footer the summary still opens.
            }
        }
        // Marks the summary as loaded for this report, so loadedSummaryEditor does not read it
        // again.
        m_summaryLoaded = true;
    }
    // Text pages are read-only when the report is locked or the page's bit is set in the report
    // flags.
    const bool complete = session->reportFlags() & TextPages::completeFlag(category);
    finishLoad(edit, session->isLocked() || complete);
}

void CommentPages::loadSummaryTemplate()
{
    const Layout layout = m_workspace->session()->layout();
    // The template is cached per layout; the key is set before reading, so an empty or damaged
    // template is not read again for the same layout.
    if (m_summaryLayout == int(layout))
        return;
    m_summaryLayout = int(layout);
    m_summaryTemplate->clear();
    try {
        const QByteArray rtf = TextPages::summaryTemplate(m_workspace->folders().templatesDir(), layout);
        if (!rtf.isEmpty())
            m_summaryTemplate->loadRtf(rtf);
    } catch (const CorvaneError &) {
        // A damaged template leaves the summary without header and footer.
        m_summaryTemplate->clear();
    }
}

void CommentPages::storeTextPage(int category)
{
    ReportSession *session = m_workspace->session();
    XbTable &work = session->work();
    RichDocument *doc = document(category);
    try {
        // Writes to the current work record, which commit() below saves; the report flags are
        // stored in the FeeCharged field with every page.
        XbRecordEdit record(work, XbRecordEdit::CurrentRecord);
        work.setInteger(work.field(QStringLiteral("FeeCharged")), session->reportFlags());
        if (category == SummaryPages) {
            // The summary is stored from a copy with its header and footer cleared, so template
            // and footer text never reach the memo while the screen keeps them.
            RichDocument stored;
            stored.copyFrom(*doc);
            for (RichDocument::Part part : {RichDocument::FirstPageHeader, RichDocument::Header,
                                            RichDocument::FirstPageFooter, RichDocument::Footer})
                stored.part(part)->clear();
            TMData::SaveRichText(&stored, work, TextPages::memoField(category));
        } else {
            TMData::SaveRichText(doc, work, TextPages::memoField(category));
        }
        record.commit();
    } catch (const CorvaneError &e) {
        MessageService::error(editor(category),
                              QStringLiteral("The page could not be written to the report."), e);
        // On failure the editor stays modified and the page icon is left unchanged.
        return;
    }
    editor(category)->setModified(false);
    const bool complete = session->reportFlags() & TextPages::completeFlag(category);
    // The summary's header and footer on screen are not its content.
    const bool hasContent =
        category == SummaryPages ? !doc->isPartEmpty(RichDocument::Body) : !doc->isEmpty();
    // Example: a complete summary whose body is empty, but whose header comes from the template,
    // gets pageIcon(true, false).
    m_icons.setIcon(category, -1, pageIcon(complete, hasContent));
}

void CommentPages::loadSystemPage(int category, int section)
{
    ReportSession *session = m_workspace->session();
    RichTextEdit *edit = m_editors[SectionEditor];
    m_loading = true;
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    // The panel is filled first, under m_loading, and the memo field for this family, category and
    // section comes from PageStatus.
    m_sectionPanel->load(session->work(), category, section);
    readPage(category, PageStatus::pageFields(family(session->openedLayout()), category, section).memoField);
    // A section is read-only when the report is locked or its icon is a complete one; the panel
    // follows the same state.
    const bool readOnly = session->isLocked() || iconComplete(m_icons.icon(category, section));
    m_sectionPanel->setEditable(!readOnly);
    finishLoad(edit, readOnly);
}

void CommentPages::saveSystemPage(int category, int section)
{
    ReportSession *session = m_workspace->session();
    RichDocument *doc = m_documents[SectionEditor];
    // Completeness comes from the icon, and the panel's flags are built to match it.
    const bool complete = iconComplete(m_icons.icon(category, section));
    SystemPage::PageValues values;
    values.flags = m_sectionPanel->flags(complete);
    values.comment = doc;
    values.pulldownValues = m_sectionPanel->pulldownValues();
    try {
        SystemPage::save(session->work(), family(session->openedLayout()), category, section, values);
    } catch (const CorvaneError &e) {
        MessageService::error(m_editors[SectionEditor],
                              QStringLiteral("The section could not be written to the report."), e);
        return;
    }
    m_editors[SectionEditor]->setModified(false);
    // The icon keeps the completeness and takes content from whether the comment is now empty.
    m_icons.setIcon(category, section, pageIcon(complete, !doc->isEmpty()));
}

// --- what the editors ask -----------------------------------------------------

QFont CommentPages::commentFont() const
{
    return TextPages::commentFont(m_workspace->settings()->preferences());
}

bool CommentPages::isReportLocked() const
{
    return m_workspace->session()->isLocked();
}

bool CommentPages::isReportModified() const
{
    return m_workspace->session()->isModified();
}

void CommentPages::markReportChanged()
{
    m_workspace->session()->SetModified(true);
}

// A locked report's page is never marked dirty.
void CommentPages::markPageEdited()
{
    ReportSession *session = m_workspace->session();
    if (!session->isLocked())
        session->setPageDirty(true);
}

void CommentPages::storeCurrentPage()
{
    m_workspace->session()->CommitCurrentPage();
}

// Text pages read their bit from the report flags; system pages read the icon of the current
// section.
bool CommentPages::isComplete(const RichTextEdit *editor) const
{
    const int category = pageCategory(editor);
    if (category < 0)
        return false;
    if (!isSystemCategory(category))
        return m_workspace->session()->reportFlags() & TextPages::completeFlag(category);
    return iconComplete(m_icons.icon(category, m_workspace->session()->currentSection()));
}

// Icons below pageIcon(false, false) cannot be toggled, and the call returns false. The content
// bit is kept as (icon - pageIcon(false, false)) & 1. Text pages also flip their bit with XOR: for
// example, flags 6 toggled for SummaryPages (8) become 14.
bool CommentPages::toggleComplete(RichTextEdit *editor)
{
    ReportSession *session = m_workspace->session();
    const int category = pageCategory(editor);
    if (category < 0)
        return false;
    const int section = isSystemCategory(category) ? session->currentSection() : -1;
    const int icon = m_icons.icon(category, section);
    if (icon < pageIcon(false, false))
        return false;
    const bool complete = !iconComplete(icon);
    m_icons.setIcon(category, section, pageIcon(complete, (icon - pageIcon(false, false)) & 1));
    if (!isSystemCategory(category))
        session->setReportFlags(session->reportFlags() ^ TextPages::completeFlag(category));
    if (isSystemCategory(category))
        m_sectionPanel->setEditable(!complete && !session->isLocked());
    return true;
}

// Only the section editor on a system page reports to the panel whether the comment is now empty.
void CommentPages::commentModified(RichTextEdit *editor)
{
    if (editor != m_editors[SectionEditor] || !isSystemCategory(m_workspace->session()->currentPage()))
        return;
    m_sectionPanel->commentEdited(m_documents[SectionEditor]->isEmpty(),
                                  m_workspace->settings()->preferences());
}

// Loads the summary on demand when it has not been loaded since the last reportOpened.
RichTextEdit *CommentPages::loadedSummaryEditor()
{
    if (!m_summaryLoaded)
        loadTextPage(SummaryPages);
    return m_editors[SummaryEditor];
}

// A locked report's summary is never written.
void CommentPages::storeSummary()
{
    if (!m_workspace->session()->isLocked())
        storeTextPage(SummaryPages);
}

bool CommentPages::isPageAreaShown() const
{
    return m_workspace->session()->isReportOpen();
}
