#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

/*
    The "Pages From ... To" boxes of the print options and PDF dialogs.

    Each value is checked when the user leaves its box: a warning, and the
    focus goes back to the box; a "From" beyond "To" carries "To" along.
    The print dialog also drops every key but digits and control keys.  The
    boxes are children of the dialog; this object only watches them.
*/
class PageRangeEdits : public QObject
{
    Q_OBJECT
public:
    enum KeyFilter { DigitsOnly, AnyKeys };

    PageRangeEdits(int totalPages, KeyFilter filter, QWidget *dialog);

    // The report's page count: the range becomes 1 to it.
    void setTotalPages(int totalPages);

    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    void setEnabled(bool enabled);

    // Both values checked as when leaving the boxes; false after a warning.
    bool check();
    int from() const;
    int to() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool checkFrom();
    bool checkTo();

    QWidget *m_dialog;
    QLineEdit *m_from;
    QLineEdit *m_to;
    int m_total;
    KeyFilter m_filter;
    bool m_checking = false;
};
