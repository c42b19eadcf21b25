/*
 * Parses and checks a DBF header and its field descriptors, builds new headers and blank records,
 * rewrites the record count in place, and encodes and decodes typed field values in raw record
 * buffers. read() fills the version, lengths, field list and the date that writeRecordCount()
 * later stamps, and readRecordCount() and recordOffset() use those lengths. Each Field offset
 * counts from byte 1, after the deleted flag, so the XbField helpers index the whole record
 * buffer. Damage is reported by throwing CorvaneError with the byte offset of the bad part.
 */
#include "XbDbf.h"
#include "XbCodec.h"

#include "CorvaneError.h"
#include "XbFile.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr int HeaderSize = 32;
constexpr int DescriptorSize = 32;
constexpr int VfpBacklinkSize = 263;
constexpr int MaxFields = 2046;

// Returns the error rather than throwing it, so call sites read "throw damaged(...)".
CorvaneError damaged(XbFile *file, qint64 offset, const QString &what)
{
    return CorvaneError(CorvaneError::FormatError, file->fileName(),
                        QStringLiteral("The table header is damaged at offset %1: %2").arg(offset).arg(what));
}

bool knownType(char t)
{
    // read() rejects a descriptor whose upper-cased type letter is not in this set.
    return QByteArrayView("CNFDLMIBYTGPVWQ0").contains(t);
}

// The fixed size a binary field type must have.
int fixedLength(char t)
{
    // 0 means the type has no fixed size; read() then checks only that the length is nonzero, and
    // memo lengths separately.
    switch (t) {
    case 'D':
    case 'B':
    case 'Y':
    case 'T':
        return 8;
    case 'I':
        return 4;
    case 'L':
        return 1;
    default:
        return 0;
    }
}

} // namespace

void XbDbf::read(XbFile *file)
{
    // Taken once here, so later writeRecordCount() calls stamp the date the header was read.
    today = QDate::currentDate();
    const QByteArray header = file->readAll(0, HeaderSize);
    // Without 32 bytes there is no header to point into, so this error gives no offset.
    if (header.size() < HeaderSize)
        throw CorvaneError(
            CorvaneError::FormatError, file->fileName(),
            QStringLiteral("The file is too short to be a table (%1 bytes).").arg(header.size()));
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    version = h[0];
    // The version byte must be one of a fixed list of bytes.
    if (!QByteArrayView("\x03\x83\xF5\x30\x31\x32\x8B\x04").contains(char(version)))
        throw damaged(file, 0,
                      QStringLiteral("unknown version byte 0x%1.").arg(version, 2, 16, QLatin1Char('0')));
    // Multi-byte header fields are little-endian: record count at byte 4, header length at 8,
    // record length at 10.
    recordCount = qFromLittleEndian<quint32>(h + 4);
    headerLength = qFromLittleEndian<quint16>(h + 8);
    recordLength = qFromLittleEndian<quint16>(h + 10);
    tableFlags = h[28];
    // At least 33 bytes are needed: the 32-byte header plus the 0x0D end mark.
    if (headerLength < HeaderSize + 1)
        throw damaged(file, 8, QStringLiteral("header length %1 is too small.").arg(headerLength));
    if (recordLength < 1)
        throw damaged(file, 10, QStringLiteral("record length %1 is too small.").arg(recordLength));

    // Every byte between the fixed header and the first record is read at once; the loop below
    // never reads outside this buffer.
    const QByteArray descriptors = file->readAll(HeaderSize, headerLength - HeaderSize);
    if (descriptors.size() < headerLength - HeaderSize)
        throw damaged(file, HeaderSize, QStringLiteral("the file ends inside the header."));
    fields.clear();
    // offset starts at 1 because byte 0 of each record is the deleted flag; each field's offset is
    // 1 plus the lengths of the fields before it.
    int offset = 1;
    int pos = 0;
    for (;;) {
        // The loop ends only on 0x0D at the start of a descriptor slot; reaching the end of the
        // header first means the list is damaged.
        if (pos >= descriptors.size())
            throw damaged(file, HeaderSize + pos, QStringLiteral("the field list has no end mark."));
        if (descriptors.at(pos) == '\x0D')
            break;
        // A descriptor must lie wholly in the buffer before bytes 11 to 18 are read from it.
        if (pos + DescriptorSize > descriptors.size())
            throw damaged(file, HeaderSize + pos, QStringLiteral("a field descriptor runs past the header."));
        if (fields.size() >= MaxFields)
            throw damaged(file, HeaderSize + pos, QStringLiteral("too many fields."));
        const char *d = descriptors.constData() + pos;
        Field f;
        // A name fills an 11-byte NUL-padded slot; qstrnlen stops at the first NUL or at 11, so an
        // 11-byte name with no NUL is still read.
        const int nameLength = int(qstrnlen(d, 11));
        f.def.name = QString::fromLatin1(d, nameLength).toUpper();
        f.def.type = char(QChar::toUpper(uint(uchar(d[11]))));
        f.def.length = uchar(d[16]);
        f.def.decimals = uchar(d[17]);
        f.flags = uchar(d[18]);
        // Example: in a non-VFP table, a C field with length byte 44 and decimals byte 1 becomes
        // 44 + 256 = 300 long with no decimals.
        if (f.def.type == 'C' && f.def.decimals > 0 && !isVisualFoxPro(version)) {
            // Clipper's long character fields keep the high byte of the length in
            // the decimals byte.
            f.def.length += f.def.decimals * 256;
            f.def.decimals = 0;
        }
        if (nameLength == 0)
            throw damaged(file, HeaderSize + pos, QStringLiteral("a field has no name."));
        if (!knownType(f.def.type))
            throw damaged(file, HeaderSize + pos + 11,
                          QStringLiteral("field %1 has the unknown type '%2'.")
                              .arg(f.def.name, QChar::fromLatin1(f.def.type)));
        if (f.def.length == 0)
            throw damaged(file, HeaderSize + pos + 16,
                          QStringLiteral("field %1 has no length.").arg(f.def.name));
        // Example: a D field must be 8 long, I 4 and L 1; a D field of length 10 throws here.
        const int fixed = fixedLength(f.def.type);
        if (fixed && f.def.length != fixed)
            throw damaged(file, HeaderSize + pos + 16,
                          QStringLiteral("field %1 of type %2 has length %3.")
                              .arg(f.def.name, QChar::fromLatin1(f.def.type))
                              .arg(f.def.length));
        // A memo pointer is either 4 binary bytes or 10 decimal digits, the two forms memoBlock()
        // reads.
        if (f.def.type == 'M' && f.def.length != 4 && f.def.length != 10)
            throw damaged(file, HeaderSize + pos + 16,
                          QStringLiteral("memo field %1 has length %2.").arg(f.def.name).arg(f.def.length));
        f.offset = offset;
        offset += f.def.length;
        fields.append(f);
        pos += DescriptorSize;
    }
    if (fields.isEmpty())
        throw damaged(file, HeaderSize, QStringLiteral("the table has no fields."));
    // Example: fields of lengths 10 and 8 end at offset 1 + 10 + 8 = 19, which must equal the
    // record length stored at byte 10.
    if (offset != recordLength)
        throw damaged(file, 10,
                      QStringLiteral("the record length %1 does not match the fields (%2).")
                          .arg(recordLength)
                          .arg(offset));
    const qint64 size = file->size();
    // qint64 keeps count times length from overflowing 32 bits. Bytes past the counted records are
    // allowed; only a file too short for them throws. Example: header 100, record length 20, size
    // 150 reports 2 records held.
    const qint64 needed = headerLength + qint64(recordCount) * recordLength;
    if (needed > size)
        throw CorvaneError(
            CorvaneError::FormatError, file->fileName(),
            QStringLiteral("The table is truncated: its header counts %1 records, the file holds %2.")
                .arg(recordCount)
                .arg(qMax<qint64>(0, size - headerLength) / recordLength));
}

// Reads only bytes 4 to 7 and checks them against the current file size, using the header and
// record lengths from read(); the count is returned, not stored.
quint32 XbDbf::readRecordCount(XbFile *file) const
{
    char bytes[4];
    if (file->read(4, bytes, 4) != 4)
        throw CorvaneError(CorvaneError::FormatError, file->fileName(),
                           QStringLiteral("The table header is truncated."));
    const quint32 count = qFromLittleEndian<quint32>(bytes);
    if (headerLength + qint64(count) * recordLength > file->size())
        throw CorvaneError(
            CorvaneError::FormatError, file->fileName(),
            QStringLiteral("The table is truncated: its header counts %1 records.").arg(count));
    return count;
}

bool XbDbf::hasMemo() const
{
    for (const Field &f : fields)
        if (f.def.type == 'M')
            return true;
    return false;
}

QList<XbFieldDef> XbDbf::fieldDefs() const
{
    QList<XbFieldDef> defs;
    for (const Field &f : fields)
        defs.append(f.def);
    return defs;
}

quint8 XbDbf::versionFor(const QList<XbFieldDef> &fields)
{
    bool memo = false;
    for (const XbFieldDef &f : fields) {
        if (QByteArrayView("IBYT").contains(f.type))
            return 0x30;
        memo = memo || f.type == 'M';
    }
    return memo ? 0xF5 : 0x03;
}

QByteArray XbDbf::makeHeader(quint8 version, const QList<XbFieldDef> &fields, quint8 tableFlags)
{
    const bool vfp = isVisualFoxPro(version);
    // Example: 3 fields give 32 + 96 + 1 + 263 = 392 bytes in a VFP table, 32 + 96 + 1 + 1 = 130
    // otherwise. The buffer starts zeroed, so the record count, reserved bytes and back link stay
    // 0.
    const int headerLength =
        HeaderSize + DescriptorSize * int(fields.size()) + 1 + (vfp ? VfpBacklinkSize : 1);
    QByteArray h(headerLength, '\0');
    auto *p = reinterpret_cast<uchar *>(h.data());
    p[0] = version;
    const QDate today = QDate::currentDate();
    p[1] = uchar(today.year() - 1900);
    p[2] = uchar(today.month());
    p[3] = uchar(today.day());
    qToLittleEndian<quint16>(quint16(headerLength), p + 8);
    int recordLength = 1;
    int displacement = 1;
    for (int i = 0; i < fields.size(); ++i) {
        const XbFieldDef &f = fields.at(i);
        uchar *d = p + HeaderSize + DescriptorSize * i;
        // Cut to 10 bytes, so at least one NUL remains in the 11-byte slot.
        const QByteArray name = f.name.toUpper().toLatin1().left(10);
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = uchar(f.type);
        // Only VFP tables store the field's position; it starts at 1, after the deleted flag, like
        // the offsets read() computes.
        if (vfp)
            qToLittleEndian<quint32>(quint32(displacement), d + 12);
        int length = f.length;
        // Splits the length as read() reassembles it: low byte at 16, high byte in the decimals
        // slot. Example: 300 is stored as 44 and 1.
        if (f.type == 'C' && length > 255 && !vfp) {
            d[16] = uchar(length & 0xFF);
            d[17] = uchar(length >> 8);
        } else {
            d[16] = uchar(length);
            d[17] = uchar(f.decimals);
        }
        // Flag 0x04 marks I, B, Y and T fields, and memo fields in VFP tables.
        if (QByteArrayView("BIYT").contains(f.type) || (f.type == 'M' && vfp))
            d[18] = 0x04;
        recordLength += length;
        displacement += length;
    }
    qToLittleEndian<quint16>(quint16(recordLength), p + 10);
    p[28] = tableFlags;
    p[29] = 0x03;
    // The end mark goes right after the last descriptor; the bytes after it stay zero.
    p[HeaderSize + DescriptorSize * fields.size()] = 0x0D;
    return h;
}

// All blanks makes the deleted flag ' ' (live) and leaves text, date, number and text-memo fields
// empty. Binary fields and 4-byte memo pointers are zeroed instead, reading as 0 and as memo block
// 0.
QByteArray XbDbf::blankRecord() const
{
    QByteArray r(recordLength, ' ');
    for (const Field &f : fields) {
        if (QByteArrayView("IBYT").contains(f.def.type) || (f.def.type == 'M' && f.def.length == 4))
            std::memset(r.data() + f.offset, 0, size_t(f.def.length));
    }
    return r;
}

void XbDbf::writeRecordCount(XbFile *file, quint32 count) const
{
    // Bytes 1 to 3 take the update date and 4 to 7 the count, so a single write covers both.
    uchar bytes[7];
    // today is invalid until read() has run; then the current date is used.
    const QDate day = today.isValid() ? today : QDate::currentDate();
    bytes[0] = uchar(day.year() - 1900);
    bytes[1] = uchar(day.month());
    bytes[2] = uchar(day.day());
    qToLittleEndian<quint32>(count, bytes + 3);
    file->write(1, reinterpret_cast<const char *>(bytes), 7);
}

namespace XbField {

// Blanks and NULs both count as empty, so a zeroed field is blank; length 0 is blank.
bool isBlank(const char *data, int length)
{
    for (int i = 0; i < length; ++i)
        if (data[i] != ' ' && data[i] != '\0')
            return false;
    return true;
}

// Y holds the value times 10000, so a stored 123456 reads as 12.3456. N or F text that does not
// parse, blank text included, reads as 0, as do all other types.
double number(const XbDbf::Field &field, const char *record)
{
    const char *d = record + field.offset;
    switch (field.def.type) {
    case 'I':
        return qFromLittleEndian<qint32>(d);
    case 'B':
        return qFromLittleEndian<double>(d);
    case 'Y':
        return double(qFromLittleEndian<qint64>(d)) / 10000.0;
    case 'N':
    case 'F': {
        const QByteArray text = QByteArray(d, field.def.length).trimmed();
        bool ok = false;
        const double v = text.toDouble(&ok);
        return ok ? v : 0.0;
    }
    default:
        return 0.0;
    }
}

qint64 integer(const XbDbf::Field &field, const char *record)
{
    const char *d = record + field.offset;
    if (field.def.type == 'I')
        return qFromLittleEndian<qint32>(d);
    if (field.def.type == 'Y')
        return qFromLittleEndian<qint64>(d) / 10000;
    return qint64(std::llround(number(field, record)));
}

// T fields hold a Julian day, with 0 or less meaning no date. A D field needs 8 digits; any
// non-digit, or digits that are no real day such as month 13, give an invalid QDate.
QDate date(const XbDbf::Field &field, const char *record)
{
    const char *d = record + field.offset;
    if (field.def.type == 'T') {
        const qint32 day = qFromLittleEndian<qint32>(d);
        return day > 0 ? QDate::fromJulianDay(day) : QDate();
    }
    if (field.def.type != 'D' || isBlank(d, 8))
        return QDate();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    int pos = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++pos) {
            if (d[pos] < '0' || d[pos] > '9')
                return QDate();
            parts[p] = parts[p] * 10 + (d[pos] - '0');
        }
    }
    return QDate(parts[0], parts[1], parts[2]);
}

// Also hands back through day, which must not be null, the date from date(); for a non-T field the
// time is 0.
qint64 dateTimeMsecs(const XbDbf::Field &field, const char *record, QDate *day)
{
    *day = date(field, record);
    if (field.def.type != 'T')
        return 0;
    return qFromLittleEndian<qint32>(record + field.offset + 4);
}

int logical(const XbDbf::Field &field, const char *record)
{
    // Only the field's first byte is read; a blank, '?' or any other byte gives -1.
    switch (record[field.offset]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return 1;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return 0;
    default:
        return -1;
    }
}

// Text form: every digit counts, blanks and other bytes are skipped, and a value above 32 bits
// gives 0, the same as no memo. Example: "       123" gives 123.
quint32 memoBlock(const XbDbf::Field &field, const char *record)
{
    const char *d = record + field.offset;
    if (field.def.length == 4)
        return qFromLittleEndian<quint32>(d);
    quint64 v = 0;
    for (int i = 0; i < field.def.length; ++i) {
        if (d[i] >= '0' && d[i] <= '9') {
            v = v * 10 + quint64(d[i] - '0');
            if (v > 0xFFFFFFFFu)
                return 0;
        }
    }
    return quint32(v);
}

void setNumber(const XbDbf::Field &field, char *record, double value, const QString &fileName)
{
    char *d = record + field.offset;
    switch (field.def.type) {
    case 'I':
        // The range check comes before rounding; 2.5 then stores 3. Y stores the value times 10000
        // rounded, so 1.23456 stores 12346.
        if (value < -2147483648.0 || value > 2147483647.0)
            throw CorvaneError(
                CorvaneError::UsageError, fileName,
                QStringLiteral("The value %1 does not fit field %2.").arg(value).arg(field.def.name));
        qToLittleEndian<qint32>(qint32(std::llround(value)), d);
        return;
    case 'B':
        qToLittleEndian<double>(value, d);
        return;
    case 'Y':
        qToLittleEndian<qint64>(qint64(std::llround(value * 10000.0)), d);
        return;
    case 'N':
    case 'F': {
        const QByteArray text = XbCodec::numberText(value, field.def.decimals);
        // Text too wide for the field throws; it is never cut.
        if (text.size() > field.def.length)
            throw CorvaneError(CorvaneError::UsageError, fileName,
                               QStringLiteral("The value %1 does not fit field %2 (%3 characters).")
                                   .arg(QString::fromLatin1(text), field.def.name)
                                   .arg(field.def.length));
        // Blanking first leaves no digits of the old value beside a shorter new one.
        std::memset(d, ' ', size_t(field.def.length));
        std::memcpy(d + field.def.length - text.size(), text.constData(), size_t(text.size()));
        return;
    }
    default:
        throw CorvaneError(CorvaneError::UsageError, fileName,
                           QStringLiteral("Field %1 does not hold numbers.").arg(field.def.name));
    }
}

void setDate(const XbDbf::Field &field, char *record, const QDate &value)
{
    char *d = record + field.offset;
    if (field.def.type == 'T') {
        setDateTime(field, record, value, 0);
        return;
    }
    // dateText() gives eight blanks for an invalid date, the empty form date() reads back as
    // invalid.
    std::memcpy(d, XbCodec::dateText(value).constData(), 8);
}

void setDateTime(const XbDbf::Field &field, char *record, const QDate &day, qint64 msecs)
{
    char *d = record + field.offset;
    if (field.def.type == 'D') {
        setDate(field, record, day);
        return;
    }
    // An invalid day zeroes both halves, the form date() reads as no date; msecs is stored as a
    // 32-bit value.
    qToLittleEndian<qint32>(day.isValid() ? qint32(day.toJulianDay()) : 0, d);
    qToLittleEndian<qint32>(day.isValid() ? qint32(msecs) : 0, d + 4);
}

void setLogical(const XbDbf::Field &field, char *record, bool value)
{
    // Only 'T' or 'F' is written; an unknown value cannot be set here.
    record[field.offset] = value ? 'T' : 'F';
}

void setMemoBlock(const XbDbf::Field &field, char *record, quint32 block)
{
    char *d = record + field.offset;
    if (field.def.length == 4) {
        qToLittleEndian<quint32>(block, d);
        return;
    }
    std::memset(d, ' ', size_t(field.def.length));
    // Block 0 leaves the field blank, which memoBlock() reads back as 0. Example: block 57 in a
    // 10-byte field gives 8 blanks then "57".
    if (block == 0)
        return;
    const QByteArray text = QByteArray::number(block);
    std::memcpy(d + field.def.length - text.size(), text.constData(), size_t(text.size()));
}

void clear(const XbDbf::Field &field, char *record, bool binaryMemo)
{
    char *d = record + field.offset;
    // binaryMemo lets the caller zero a memo field of any length; otherwise the rule is that of
    // blankRecord().
    if (QByteArrayView("IBYT").contains(field.def.type)
        || (field.def.type == 'M' && (binaryMemo || field.def.length == 4)))
        std::memset(d, 0, size_t(field.def.length));
    else
        std::memset(d, ' ', size_t(field.def.length));
}

} // namespace XbField
