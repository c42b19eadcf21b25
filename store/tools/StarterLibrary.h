#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/*
    The prepared comments a new inspector's library starts with, read from
    the text sources in library/starter/ and written into the two empty
    library tables of the database set.

    Source format (UTF-8, one file per top-level folder, read in name order):

        # a remark                    lines starting with '#' are skipped
        @folder N | Desc | L/R        a top-level folder; N is its NodeIndex
                                      (the report category) and its code is
                                      N + 1
        @section N | Desc [| L/R]     a subfolder of the file's top folder;
                                      N is its NodeIndex (the section); the
                                      margins default to the top folder's
        @comment | Desc               a comment of the last folder; the lines
                                      up to the next '@' line are its body,
                                      blank lines end a paragraph
        [ ] text / [x] text           a body paragraph opened by an empty or
                                      checked Wingdings box

    Every folder is ReadOnly and AllowAdds.  Descriptions are at most 50
    characters, and the first word of a comment's description is not the
    start of another's in its folder (completion looks comments up by the
    word typed); a source that breaks a rule stops the build with file and
    line.
*/
struct StarterComment
{
    QString desc;
    QList<QString> paragraphs; // "[ ] " or "[x] " in front marks a box
};

struct StarterFolder
{
    int category = 0;
    int nodeIndex = 0; // the category for a top-level folder
    bool topLevel = true;
    QString desc;
    int leftMargin = 360;
    int rightMargin = 360;
    QList<StarterComment> comments;
};

namespace StarterLibrary {

// Reads every "*.txt" of the folder.  Throws CorvaneError (FormatError)
// naming file and line for a broken rule.
QList<StarterFolder> read(const QString &folder);

// Appends the folders and comments to the empty tables
// "DB_PreparedFolders.DBF" and "DB_PreparedComments.DBF" of the folder:
// top-level folders get the code category + 1, subfolders and comments
// count on from there in reading order, NodeIndex and codes are padded to
// their fields' widths, and each body is an RTF memo in Courier New 10 pt.
void write(const QList<StarterFolder> &folders, const QString &databaseFolder);

} // namespace StarterLibrary
