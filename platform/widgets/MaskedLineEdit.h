#pragma once

#include <QLineEdit>

/*
    A line edit with an edit mask in the notation the stored data was made
    with: "!\(999\)999-9999;1;_" is a phone number whose literals are kept
    in the stored text and whose empty places show as "_".

        0 digit   9 optional digit   # optional digit or sign
        L letter  l optional letter  A alphanumeric   a optional
        C any     c optional any     \ next character literal
        > upper case from here       < lower case     <> case as typed
        ! (optional places fill from the left; shown here as typed)

    The stored text keeps the literals and writes each empty place as a
    blank, the way the mask shows it: an empty phone box is "(   )   -    ".
    Qt's own text() of the same box is "()-", which is why the stored form
    goes through storedText() and setStoredText() only.
*/
class MaskedLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskedLineEdit(QWidget *parent = nullptr);

    // Setting the mask it already has keeps the text; another mask clears
    // the box.
    void setEditMask(const QString &mask);
    QString editMask() const { return m_editMask; }

    QString storedText() const;
    // Shows a stored value as far as the mask accepts it.
    void setStoredText(const QString &text);

    // Letters typed into the masked box come out in upper case.
    void setUpperCase(bool upper);

    // The mask for QLineEdit::setInputMask().
    static QString toInputMask(const QString &editMask);

private:
    void applyMask();

    QString m_editMask;
    bool m_upperCase = false;
};
