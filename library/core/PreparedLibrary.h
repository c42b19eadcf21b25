#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class CorvaneError;
class TMData;
class XbTable;

/*
    The prepared comments library as a tree: folders (DB_PreparedFolders)
    holding subfolders and comments (DB_PreparedComments), below an unnamed
    root.  The library window, the editor's related-comment menus and the
    prepared comments report all read it through this class.

    A folder's children are its subfolders in PARINDESC order (position,
    then description), then its comments in FLDINDESC order.  Top-level
    folders (ParentCode all zeros) are the root's children; a folder whose
    parent does not exist, or that sits in a loop of parents, is shown
    under the root too, so every record can be reached.

    Every folder is read by reload(); the comments of a folder are read the
    first time they are asked for and kept until an operation here changes
    that folder.  Changes made by other programs show after reload().

    The model works on the data module's DSet_PrepFolders and
    DSet_PrepComments, which must be open (TMData::OpenAllTables); it gives
    each table its index tag back after every call.  GUI thread only.

    Failure: queries throw CorvaneError when a table cannot be read.
    Operations never throw: they return a Result, and errorString() says
    what the user is told, either why the operation was refused or which
    table failed and why.  A failed operation leaves the records as they
    were, as far as the table lets them be written back.
*/
class PreparedLibrary
{
public:
    enum ItemKind {
        RootItem,
        FolderItem,
        CommentItem,
    };

    // One node of the tree.  For a comment, parentCode is its FolderCode,
    // allowAdds is false and the margins are its folder's.
    struct Item
    {
        ItemKind kind = RootItem;
        QString code;
        QString parentCode;
        QString nodeIndex; // as stored, trailing blanks removed
        QString description; // trailing blanks removed
        bool readOnly = false;
        bool allowAdds = false;
        // The margins in twips with which the bodies of the folder's
        // comments are edited: the record's, except that 1440 becomes 360
        // on both sides outside the folder with code 2, and a left margin
        // of 3600 becomes 3240.  The root has 0 and 0.
        int leftMargin = 0;
        int rightMargin = 0;
    };

    enum Result {
        Done,
        RootRefused, // the root cannot be renamed or deleted
        ReadOnlyRefused, // a ReadOnly folder or comment keeps its description and place
        FolderNotEmptyRefused, // only an empty folder may be deleted
        AddsRefused, // the folder does not take new comments or subfolders
        MoveIntoItselfRefused, // a node dropped on itself or a folder into its own subtree
        ItemGone, // the record no longer exists (another program deleted it)
        TableFailed, // the table engine failed; errorString() names table and cause
    };

    // A comment found by the beginning of its description.
    struct Match
    {
        QString code;
        QString description; // trailing blanks removed
    };

    // The longest description shown and stored (the field may be wider).
    static constexpr int DescriptionLength = 50;

    explicit PreparedLibrary(TMData &data);
    ~PreparedLibrary();

    // Reads every folder again and forgets the comments read so far.
    // Throws CorvaneError.
    void reload();

    // --- queries ------------------------------------------------------------
    static Item root();
    // The folder or comment with this code, or none.  A comment not read
    // yet is looked up in the table.
    std::optional<Item> folder(const QString &code) const;
    std::optional<Item> comment(const QString &code) const;

    // An empty code means the root.  Unknown folders have no children.
    QList<Item> subfolders(const QString &folderCode) const;
    QList<Item> comments(const QString &folderCode) const;
    QList<Item> children(const QString &folderCode) const;
    // Asks the table, so comments not read yet count too.
    bool hasChildren(const QString &folderCode) const;

    // The stored RTF of a comment (empty for a null memo), or none when
    // the record no longer exists.
    std::optional<QByteArray> body(const QString &commentCode) const;

    // The page's folder first, then its subfolders breadth first, each
    // level in PARINDESC order; empty when the folder is unknown.
    QStringList descendantFolders(const QString &pageFolderCode) const;
    // The comments of one folder whose descriptions begin with key, letter
    // case ignored (on index files that compare with or without case),
    // sorted by description without regard to case.  Reads the table each
    // time; throws CorvaneError.
    QList<Match> commentsWithPrefix(const QString &folderCode, const QString &key) const;
    // The same for several folders (a descendantFolders() list), the
    // matches of each folder after those of the folder before it.
    QList<Match> commentsWithPrefix(const QStringList &folderCodes, const QString &key) const;

    // --- operations --------------------------------------------------------
    // Stores a body; empty bytes store a null memo.  ReadOnly comments take
    // bodies too: the flag guards only the description and the place.
    Result setBody(const QString &commentCode, const QByteArray &rtf);

    // A new folder at position 0 under parentCode (empty: top level), with
    // the margins its parent's item shows (360 and 360 at the top level),
    // not ReadOnly, taking adds.  A parent that does not take adds refuses.
    Result newFolder(const QString &parentCode, const QString &description, QString *code = nullptr);
    // A new comment after the last comment of the folder (its position + 1,
    // 0 for the first), with a body as setBody() stores it.
    Result newComment(const QString &folderCode, const QString &description, const QByteArray &rtf,
                      QString *code = nullptr);

    // The text is trimmed and cut to DescriptionLength characters and
    // stored with one blank after it.  Refused for the root and ReadOnly
    // items.
    Result rename(ItemKind kind, const QString &code, const QString &text);

    // Refused for the root, ReadOnly items and folders that hold anything.
    // The record stays in the file, marked deleted, until pack().
    Result remove(ItemKind kind, const QString &code);

    // Moves a comment that is not ReadOnly into a folder, before the
    // comment beforeCode of that folder or, when beforeCode is empty, after
    // its last comment; then numbers the folder's comments 0, 1, 2 ... in
    // that order.  Across folders the target must take adds.  A failure
    // half-way writes back every record changed so far.
    Result moveComment(const QString &commentCode, const QString &folderCode, const QString &beforeCode = {});
    // Moves a folder that is not ReadOnly under another folder that takes
    // adds, as its last subfolder; never to the top level.  The siblings keep their positions, since
    // the position of a top-level folder's subfolder names a report section.
    Result moveFolder(const QString &folderCode, const QString &parentCode);

    // Numbers the folder's comments 0, 1, 2 ... in order of description,
    // letter case ignored ("A", "b", "c"), ties by code.
    Result sortFolder(const QString &folderCode);

    // Removes the deleted records of both tables for good.  Closes every
    // cursor of the data module on them (the second cursors too), packs
    // each table opened exclusively, and reopens the cursors that were
    // open with their tags.  Fails with TableFailed while another program
    // has a table open; the records are untouched then.
    Result pack();

    // Why the last operation did not return Done; empty after Done.
    QString errorString() const { return m_error; }
    // The text for a refusal, as the library window shows it.
    static QString message(Result result, ItemKind kind = FolderItem);

private:
    // A comment's wanted folder and position, or (written back after a
    // failure) its previous ones.
    struct Placement
    {
        QString code;
        QString folderCode;
        int position = 0;
        QString stored; // the NodeIndex as it was, when written back
    };

    Item readFolder() const;
    void refreshFolders();
    void placeComments(const QList<Placement> &placements);
    Item readComment(const Item &folder) const;
    const QList<Item> &loadedComments(const QString &folderCode) const;
    void forgetComments(const QString &folderCode) const;
    bool findFolderRecord(const QString &code) const;
    bool findCommentRecord(const QString &code) const;
    bool findRecord(ItemKind kind, const QString &code) const;
    Result findChangeable(ItemKind kind, const QString &code, QString *folderCode);
    QString storedDescription(const QString &text) const;
    Result refuse(Result result, ItemKind kind = FolderItem);
    Result fail(const QString &what, const CorvaneError &error);
    bool isInSubtree(const QString &code, const QString &folderCode) const;

    TMData &m_data;
    XbTable &m_folders;
    XbTable &m_comments;
    QHash<QString, Item> m_folderItems;
    QHash<QString, QStringList> m_subfolders; // parent code ("" the root) to children
    mutable QHash<QString, QList<Item>> m_loadedComments;
    QString m_error;
    Q_DISABLE_COPY(PreparedLibrary)
};
