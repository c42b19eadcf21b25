#pragma once

#include "XbTypes.h"

#include <QByteArray>
#include <QDate>
#include <QList>

class XbFile;

/*
    The DBF data file: header, field descriptors and fixed-length records.
    Not API; XbTable is the public face.

    Header (32 bytes, little-endian):

      off size  meaning
        0   1   version: 0x03 dBase III, 0x83 dBase III + DBT memo,
                0xF5 FoxPro 2.x + FPT memo, 0x30 Visual FoxPro, 0x31 VFP
                with auto-increment fields
        1   3   date of last update: year - 1900, month, day
        4   4   number of records (the records that count; see invariant 2)
        8   2   header length = offset of record 1
       10   2   record length, deleted flag included
       12  16   reserved (transaction, encryption, network bytes)
       28   1   table flags: 0x01 has a structural .cdx, 0x02 has memo (VFP),
                0x04 belongs to a database container
       29   1   code page mark: 0x03 Windows-1252
       30   2   reserved

    Field descriptor (32 bytes each, from offset 32, ended by 0x0D):

        0  11   name, NUL padded, upper case
       11   1   type letter (XbFieldDef)
       12   4   displacement of the field in the record (VFP; else 0)
       16   1   length
       17   1   decimals
       18   1   flags: 0x01 system column, 0x02 nullable, 0x04 binary
       19  13   auto-increment next value and step, reserved

    Visual FoxPro tables keep 263 more header bytes (the database container
    back link, zeros) after the 0x0D; others may keep one 0x00.  Records
    follow at the header length: one flag byte (' ' live, '*' deleted) and
    the fields in order.  A 0x1A byte follows the last record.

    Field storage: C blank-padded bytes; N/F right-aligned text, blanks when
    empty; D "YYYYMMDD" or blanks; L 'T'/'t'/'Y'/'y' true, 'F'/'f'/'N'/'n'
    false, ' ' or '?' unknown; M block number: 10 ASCII digits right-aligned
    (blanks = none) in 0x03/0x83/0xF5 tables, 4-byte little-endian integer in
    VFP tables; I int32; B double; Y int64 x 10000; T Julian day int32 then
    milliseconds since midnight int32.

    Invariants:
      1. header length >= 32 + 32 x fields + 1 and record length =
         1 + the sum of the field lengths;
      2. every record below the header's record count is completely on disk:
         a record is written before the count that includes it;
      3. a record is written with one write call, so a reader sees the old
         or the new record, never a mix of both.
*/
class XbDbf
{
public:
    struct Field
    {
        XbFieldDef def;
        int offset = 0; // in the record, after the deleted flag
        quint8 flags = 0;
    };

    // Reads and checks the header; throws CorvaneError(FormatError) naming
    // the file and the offset of the damage.
    void read(XbFile *file);
    // Rereads the record count (another process may have appended).
    quint32 readRecordCount(XbFile *file) const;

    static QByteArray makeHeader(quint8 version, const QList<XbFieldDef> &fields, quint8 tableFlags);
    static quint8 versionFor(const QList<XbFieldDef> &fields);
    static bool isVisualFoxPro(quint8 version)
    {
        return version == 0x30 || version == 0x31 || version == 0x32;
    }

    quint8 version = 0x03;
    quint8 tableFlags = 0;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    QList<Field> fields;
    // The date written as "last update"; taken when the header is read.
    QDate today;

    bool hasMemo() const;
    bool memoIsBinary() const { return isVisualFoxPro(version); }
    qint64 recordOffset(quint32 recno) const { return headerLength + qint64(recno - 1) * recordLength; }

    QByteArray blankRecord() const;
    // Writes the count and today's date into bytes 1..7 of the header.
    void writeRecordCount(XbFile *file, quint32 count) const;
    QList<XbFieldDef> fieldDefs() const;
};

// Typed field codecs on a record buffer (deleted flag at byte 0).
namespace XbField {

bool isBlank(const char *data, int length);
double number(const XbDbf::Field &field, const char *record);
qint64 integer(const XbDbf::Field &field, const char *record);
QDate date(const XbDbf::Field &field, const char *record);
qint64 dateTimeMsecs(const XbDbf::Field &field, const char *record, QDate *day);
// -1 unknown, 0 false, 1 true
int logical(const XbDbf::Field &field, const char *record);
// The first block of the memo: 4 binary bytes in Visual FoxPro tables (the
// field is 4 long), else decimal text.
quint32 memoBlock(const XbDbf::Field &field, const char *record);

// Setters throw CorvaneError(UsageError) naming the field when a value does
// not fit its defined size.
void setNumber(const XbDbf::Field &field, char *record, double value, const QString &fileName);
void setDate(const XbDbf::Field &field, char *record, const QDate &value);
void setDateTime(const XbDbf::Field &field, char *record, const QDate &day, qint64 msecs);
void setLogical(const XbDbf::Field &field, char *record, bool value);
void setMemoBlock(const XbDbf::Field &field, char *record, quint32 block);
void clear(const XbDbf::Field &field, char *record, bool binaryMemo);

} // namespace XbField
