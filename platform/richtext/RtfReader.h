#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>

class RichDocument;

/*
    Reads an RTF document into a RichDocument.

    The reader is lenient: it takes what it understands, skips every
    destination it does not know, and lists what it found damaged (numbers
    out of range, groups nested too deep, unterminated groups, pictures
    beyond the size limit, \bin lengths past the end).  It never throws on
    damage; only input that does not start like RTF gives NotRtfError.
    Input is bounded in nesting, numbers and sizes, so hostile bytes cannot
    hang it or make it use memory out of proportion to the input.
*/
class RtfReader
{
public:
    enum Status { NoError, DamagedError, NotRtfError };

    explicit RtfReader(const QByteArray &rtf);
    ~RtfReader();

    // Replaces the parts and the page setup of document.
    void read(RichDocument *document);

    Status status() const;
    // One sentence per problem, with the byte offset where it was found;
    // at most a few dozen are kept.
    QStringList problems() const;

private:
    Q_DISABLE_COPY(RtfReader)
    struct Private;
    std::unique_ptr<Private> d;
};
