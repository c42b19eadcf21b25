#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TMData;

/*
    The export of client and fee data to a tab-delimited text file: one line
    per report of DB_PIReports in report-number order, holding the ticked
    items of the 63 below in list order.

    A code without "$" is a field of DB_PIReports, its text trimmed (dates
    MM/DD/YYYY or empty, numbers as the shortest text that reads back with
    "." as the decimal point).  "$SubTotal", "$FeeTax" and "$FeeTotal" are
    worked out from the report's DB_ServiceHistory rows and the service
    catalogue; the realtor and agent codes are looked up through the
    report's BRealtor, SRealtor, BAgent and SAgent.

    File: lines end with CR LF, values are separated by one TAB, no header,
    no quotes; a TAB, CR or LF inside a value becomes a blank (it would shift
    every later column).  Text is in the tables' own code page, Windows-1252
    (on Windows the active ANSI code page), without a byte order mark.  The
    file is written through QSaveFile: a failure or a cancel leaves the
    file that was there before untouched.

    Uses the data module's report, service, history, realtor and agent
    tables (opened shared when closed); GUI thread, like the data module.
*/
class DataExport
{
public:
    static constexpr int ItemCount = 63;

    struct Item
    {
        QString caption;
        QString code;
    };
    // The 63 items in list order, which is the column order.
    static const QList<Item> &items();

    // The stored form of the ticks: item i is bit (i mod 8) of byte
    // (i div 8), eight bytes.  Reading takes any length (missing bits are
    // unticked).
    static QByteArray tickBytes(const QList<bool> &ticked);
    static QList<bool> ticksFromBytes(const QByteArray &bytes);

    enum Result {
        Written,
        Cancelled,
        Failed,
    };
    // done and total count reports; returning false cancels.
    using Progress = std::function<bool(int done, int total)>;

    DataExport(TMData &data, const QList<bool> &ticked);

    // The number of reports an export writes.
    int reportCount();
    // The line of the report table's current record, without its CR LF.
    QString line();
    Result write(const QString &fileName, const Progress &progress = {});
    // Why write() failed, naming the file.
    QString errorText() const { return m_errorText; }

    // Money in ten-thousandths as the system's currency format shows it.
    static QString currencyText(qint64 tenThousandths);
    // The tax of one taxable service: cost × rate in ten-thousandths, halves
    // to even; the rate is single precision as stored.
    static qint64 serviceTax(qint64 costTenThousandths, float rate);
    // FeeTaxRate as used: single precision, divided by 10 when above 0.1.
    static float effectiveTaxRate(double stored);
    // The export text of a stored FeePayType.
    static QString paymentTypeText(const QString &stored);
    // The value as it goes into a line: TAB, CR and LF become blanks.
    static QString cleanValue(QString value);
    // A line's bytes in the file's code page.
    static QByteArray encode(const QString &text);

private:
    struct Fees
    {
        qint64 subtotal = 0;
        qint64 tax = 0;
    };
    struct Charge
    {
        qint64 cost = 0; // ten-thousandths
        bool taxable = false;
    };
    Fees fees();
    QList<Charge> charges(const QString &storedNumber);
    QString fieldText(const QString &name) const;
    QString value(int item, std::optional<Fees> *fees, QHash<int, QStringList> *looked);
    QStringList lookedUp(int group);
    QStringList readLookup(bool agent, const QString &code);

    TMData &m_data;
    QList<bool> m_ticked;
    QHash<QString, bool> m_taxable;
    bool m_catalogueRead = false;
    QHash<QString, QStringList> m_realtors;
    QHash<QString, QStringList> m_agents;
    QString m_errorText;
};
