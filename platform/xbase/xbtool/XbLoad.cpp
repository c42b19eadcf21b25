/*
 * Appends the records of a JSON dump in dumpTable's layout to an open table. The dump's fields are
 * matched by name to the table's fields and must have the same type letter; values are then read
 * in the dump's field order. Each record is set through an XbRecordEdit of a new record and
 * committed only after all its values are set. The dump's record numbers and tags are not read.
 * Every error is thrown as a CorvaneError naming the JSON file, and the return value counts the
 * records appended.
 */
#include "XbLoad.h"

#include "CorvaneError.h"
#include "XbRecordEdit.h"
#include "XbTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

CorvaneError formatError(const QString &file, const QString &message)
{
    return CorvaneError(CorvaneError::FormatError, file, message);
}

// One dump field: the index of the table field it fills and its type letter, which matchFields
// checks against the table.
struct Column
{
    int field; // in the table
    char type;
};

// Table fields that the dump does not list are not set here. A dump field with no match, an empty
// name, a type that is not one letter, or a type different from the table's throws before any
// record is touched.
QList<Column> matchFields(const XbTable &table, const QJsonArray &fields, const QString &file)
{
    QList<Column> columns;
    for (const QJsonValue &v : fields) {
        const QJsonObject f = v.toObject();
        const QString name = f.value(QLatin1String("name")).toString();
        const QString type = f.value(QLatin1String("type")).toString();
        const int field = table.fieldIndex(name);
        if (name.isEmpty() || type.size() != 1)
            throw formatError(file, QStringLiteral("A field of the dump has no name or type."));
        if (field < 0)
            throw formatError(file, QStringLiteral("The table has no field %1.").arg(name));
        if (table.fieldDef(field).type != type.at(0).toLatin1())
            throw formatError(file,
                              QStringLiteral("The field %1 is of type %2 in the table and %3 in the dump.")
                                  .arg(name, QString(QChar::fromLatin1(table.fieldDef(field).type)), type));
        columns.append({field, type.at(0).toLatin1()});
    }
    return columns;
}

QByteArray base64(const QJsonValue &v)
{
    if (!v.isString())
        throw std::invalid_argument("expected base64 text");
    // With AbortOnBase64DecodingErrors, damaged text fails instead of being skipped over; an empty
    // string decodes to no bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::invalid_argument("the base64 text is damaged");
    return *decoded;
}

// A value of the wrong shape throws std::invalid_argument, which loadTable turns into a format
// error naming the record and the field.
void setValue(XbTable &table, const Column &c, const QJsonValue &v)
{
    switch (c.type) {
    case 'C':
        table.setBytes(c.field, base64(v));
        break;
    case 'M':
        table.setMemo(c.field, base64(v));
        break;
    case 'D': {
        // A value that is not a string gives empty text here and clears the field, as does the
        // eight-blank date that dumpTable writes.
        const QString text = v.toString().trimmed();
        if (text.isEmpty()) {
            table.clear(c.field);
            break;
        }
        const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            throw std::invalid_argument("not a date of the form yyyymmdd");
        table.setDate(c.field, d);
        break;
    }
    case 'T': {
        const QString text = v.toString().trimmed();
        if (text.isEmpty()) {
            table.clear(c.field);
            break;
        }
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmmsszzz"));
        if (!dt.isValid())
            throw std::invalid_argument("not a date and time of the form yyyymmddhhmmsszzz");
        table.setDateTime(c.field, dt);
        break;
    }
    case 'L':
        if (!v.isBool())
            throw std::invalid_argument("expected true or false");
        table.setLogical(c.field, v.toBool());
        break;
    // Every other type letter (N, F, I, B, Y and any other) takes a JSON number, which is a
    // double, so integers beyond 2^53 lose precision.
    default:
        if (!v.isDouble())
            throw std::invalid_argument("expected a number");
        table.setNumber(c.field, v.toDouble());
        break;
    }
}

} // namespace

int loadTable(XbTable &table, const QString &jsonPath)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        throw CorvaneError(CorvaneError::IoError, jsonPath, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure gives a null document; offset is the byte position of the error.
    if (doc.isNull())
        throw formatError(jsonPath,
                          QStringLiteral("Not a table dump: %1 at offset %2.")
                              .arg(parseError.errorString())
                              .arg(parseError.offset));
    // A document whose top level is not an object gives an empty object, hence no fields and no
    // records, and 0 is returned.
    const QJsonObject root = doc.object();
    const QList<Column> columns = matchFields(table, root.value(QLatin1String("fields")).toArray(), jsonPath);
    const QJsonArray records = root.value(QLatin1String("records")).toArray();

    int appended = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QJsonObject record = records.at(i).toObject();
        const QJsonArray values = record.value(QLatin1String("values")).toArray();
        const QString which = QStringLiteral("Record %1 of the dump").arg(i + 1);
        // Checked before the edit is opened, so a short or long record throws without starting a
        // new record.
        if (values.size() != columns.size())
            throw formatError(jsonPath,
                              which
                                  + QStringLiteral(" has %1 values for %2 fields; nothing of it was stored.")
                                        .arg(values.size())
                                        .arg(columns.size()));
        try {
            XbRecordEdit change(table, XbRecordEdit::NewRecord);
            for (qsizetype f = 0; f < columns.size(); ++f) {
                try {
                    setValue(table, columns.at(f), values.at(f));
                } catch (const std::invalid_argument &e) {
                    throw formatError(jsonPath,
                                      which
                                          + QStringLiteral(", field %1: %2; nothing of it was stored.")
                                                .arg(table.fieldDef(columns.at(f).field).name,
                                                     QString::fromLatin1(e.what())));
                }
            }
            // Reached only when every value was set; an exception thrown before this leaves the
            // edit uncommitted.
            change.commit();
        } catch (const CorvaneError &e) {
            // Errors that already name the JSON file (from setValue) pass through unchanged;
            // errors from the table keep their kind but are rethrown against the JSON file with
            // the record's position in the dump.
            if (e.fileName() == jsonPath)
                throw;
            throw CorvaneError(e.kind(), jsonPath,
                               which + QStringLiteral(" could not be stored: ") + e.fullMessage());
        }
        // The deleted mark is applied after the commit, to the current record, and the record
        // still counts as appended.
        if (record.value(QLatin1String("deleted")).toBool())
            table.deleteRecord();
        ++appended;
    }
    return appended;
}
