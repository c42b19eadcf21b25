#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "RichTextEdit.h"

class PreparedLibrary;
class QAction;
class QMenu;
class QWidget;
class RichDocument;

/*
    The prepared comments library as the comment editors reach it: the
    related-comments menus (the Tools menu's "Use Related Comment Item" and
    the tail of the comment popup) listing the folder of the page shown,
    inserting a prepared comment, and AutoPaste, which completes the word
    at the caret from the descriptions of that folder and its subfolders.

    The page's folder comes from the window (pageFolder); the library is
    read through PreparedLibrary.  GUI thread.
*/
class PreparedInEditor : public QObject
{
    Q_OBJECT
public:
    enum Mode { InsertAtCaret, ReplaceWord, ReplaceSelection };

    PreparedInEditor(PreparedLibrary *library, const std::function<QString()> &pageFolder, QWidget *window);
    ~PreparedInEditor() override;

    // The two menus the related comments go into: `useRelated` gets a
    // submenu, `popup` gets them after its last separator.
    void setMenus(QAction *useRelated, QMenu *popup);
    // The editor related comments go into; in the WDI form (`wdiForm`)
    // they go as plain text into the text field at the caret.
    void setCurrentEditor(RichTextEdit *editor, bool wdiForm = false)
    {
        m_editor = editor;
        m_wdiForm = wdiForm;
    }
    // Copies the pictures of a comment about to be inserted into the open
    // report's folder and links them there.
    void setPictureCopier(const std::function<void(RichDocument *)> &copy) { m_copyPictures = copy; }

    // Lists the page folder again (an editor was entered, the Tools menu
    // opens, the library changed).
    void rebuildMenus();
    QMenu *relatedMenu() const { return m_related; }

    // Inserts the body of the comment `code`; false when it is empty (the
    // user was told), gone or cannot go into the editor.
    bool insertComment(RichTextEdit *editor, const QString &code, Mode mode);
    // F2: completes the word at the caret, or the selection.
    void autoPaste();

    static QString emptyCommentMessage();

private:
    void fillFolder(QMenu *menu, const QString &folderCode);
    void addFolderItems(const QList<QMenu *> &menus, const QString &folderCode, bool deeper);
    void chooseComment(const QString &code);
    void insertIntoFormField(RichTextEdit *editor, const QString &code);
    std::optional<QByteArray> readBody(const QString &code);
    void tell(const QString &text) const;

    PreparedLibrary *m_library;
    std::function<QString()> m_pageFolder;
    std::function<void(RichDocument *)> m_copyPictures;
    QWidget *m_window;
    QPointer<RichTextEdit> m_editor;
    bool m_wdiForm = false;
    QAction *m_useRelated = nullptr;
    QMenu *m_related = nullptr;
    QMenu *m_popup = nullptr;
    QList<QAction *> m_popupItems;
};
