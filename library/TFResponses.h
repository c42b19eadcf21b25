#pragma once

#include "Folders.h"

#include <QDialog>

#include <memory>

class AppSettings;
class PreparedLibrary;
class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class RichDocument;
class RichTextEdit;
class TMData;
class WPToolBar;

/*
    "Prepared Comments/Templates": the prepared comments library as a
    folder tree above the body editor of the selected comment.  It creates,
    renames, deletes, moves and sorts folders and comments, edits and
    stores bodies, and packs the two library tables, all through
    PreparedLibrary; the tables must be open in the data module.

    What the main window does with it:
        TFResponses window(data, settings, folders, this);
        window.setStartFolder(folderOfThePage);      // preselected folder
        window.setUseEnabled(commentEditorWasCurrent);
        window.setPendingComment(desc, rtf);         // Save As only
        connect(&window, &TFResponses::useComment, ...);  // insert it itself
        window.exec();
    The window never touches the report or the clipboard: "Use" only emits
    useComment() with the code, and a pending comment's RTF is taken as
    handed over (its pictures already relinked by the caller).  After the
    window closes the library may have changed, so the caller rebuilds its
    related-comment menus.

    Messages and questions go through MessageService.  The window places
    itself from AppSettings::preparedCommentsWindow() and stores its place
    on closing.  Printing the selection, pictures and spelling are not
    offered here yet (their buttons stay disabled).  GUI thread.
*/
class TFResponses : public QDialog
{
    Q_OBJECT
public:
    TFResponses(TMData *data, AppSettings *settings, const Folders &folders, QWidget *parent = nullptr);
    ~TFResponses() override;

    // The folder selected when the window opens (the page's folder, see
    // PreparedFolders::FolderForPage); empty or unknown selects the root.
    void setStartFolder(const QString &folderCode);
    // The category and section captions of the page shown in the main
    // window, for the two panels above the tree.
    void setPageCaptions(const QString &system, const QString &section);
    // Whether a report comment editor was current when the window was
    // opened: only then may "Use" insert a comment.
    void setUseEnabled(bool enabled);
    // Save As Prepared Comment: on opening, a new comment with this
    // description (and this body, RTF; empty for none) is made in the
    // selected folder.
    void setPendingComment(const QString &description, const QByteArray &rtf);

    PreparedLibrary *library() const;

    // The code of the comment selected, or empty.
    QString currentCommentCode() const;

    // Handles a drop of the tree's own drag data on `target`; what the
    // tree calls, public so a test can drop without a real drag.  False
    // when the drop was refused or cancelled.
    bool dropOnItem(const QMimeData *mime, QTreeWidgetItem *target);
    // The drag data the tree makes for an item.
    static QMimeData *dragData(const QTreeWidgetItem *item);

    // Controls, named as the window's objects are.
    QTreeWidget *Tree_Responses;
    RichTextEdit *Edit_Body;
    WPToolBar *ToolBar_Response;
    QLabel *Panel_System;
    QLabel *Panel_Section;
    QPushButton *Btn_NewRsp;
    QPushButton *Btn_NewFolder;
    QPushButton *Btn_Delete;
    QPushButton *Btn_PrintCmt;
    QPushButton *Btn_Pack;
    QPushButton *Btn_Close;
    QPushButton *Btn_Help;
    QPushButton *Btn_Apply;
    QPushButton *Btn_Use;
    QAction *PMenu_Rename;
    QAction *PMenu_SortFolder;
    QMenu *PMenu_Tree;
    QMenu *PMenu_TextEdit;
    // Status bar panels: zoom, insert mode, tab mode, hint.
    QLabel *StatusPanels[4];

Q_SIGNALS:
    // "Use": insert this comment into the current report comment.
    void useComment(const QString &code);

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    Q_DISABLE_COPY(TFResponses)
};
