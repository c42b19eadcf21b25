#pragma once

#include <QByteArray>

#include <memory>

class RichDocument;

/*
    Writes a RichDocument as RTF that word processors read.

    Output is deterministic: fonts, colours and lists are numbered in the
    order the document uses them, numbers are written in twips, and what the
    reader builds from our output is written back byte for byte.  Every mark
    of RichTextFormat.h is written with the standard RTF it came from
    (\protect, HYPERLINK and INCLUDEPICTURE fields, {\*\bkmkstart}, \keepn,
    Wingdings \'xx codes, form fields as FORMTEXT with \ffname).  Text that
    Windows-1252 cannot hold goes out as \uN with a '?' fallback.
*/
class RtfWriter
{
public:
    RtfWriter();
    ~RtfWriter();

    QByteArray write(const RichDocument &document);

private:
    Q_DISABLE_COPY(RtfWriter)
    struct Private;
    std::unique_ptr<Private> d;
};
