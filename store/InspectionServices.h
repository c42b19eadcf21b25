#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMData;

/*
    The inspection services a report can charge: the master list
    (DB_InspectionServices, in description order) and the services charged
    on one report (its rows of DB_ServiceHistory).  Money is kept in
    ten-thousandths, as the currency fields store it.  Engine errors are
    thrown as CorvaneError.
*/
namespace InspectionServices {

struct Service
{
    QString code;
    QString description;
    qint64 cost = 0; // ten-thousandths
    bool taxable = false;
};

struct Charge
{
    QString code;
    qint64 cost = 0;
};

// The in-memory lists behind the fees page's check list: the master
// services in check list order, and the services charged on the open report.
using TInspService = Service;
using TInspServiceList = QList<Service>;
using TServiceHistory = Charge;
using TServiceHistoryList = QList<Charge>;

// The master list in DESCCODE order (description, then code).
QList<Service> loadServiceList(TMData &data);
// The rows of one report, in table order.  The number is looked up in its
// stored form (leading blanks kept) upper-cased, as the REPORTNO tag keys
// it: a report numbered "abc" finds its rows.
QList<Charge> loadServiceHistory(TMData &data, const QString &reportNumber);
// The master services charged on the report, in master list order.
QList<Service> chargedServices(TMData &data, const QString &reportNumber);

// Which master services the history ticks (one flag per service, in list
// order), and the history rows whose service is no longer in the list.
struct Ticks
{
    QList<bool> checked;
    QList<Charge> orphans;
};
Ticks tickServices(const QList<Service> &services, const QList<Charge> &history);
// The warning for one orphaned history row; the cost in currency format.
QString orphanWarning(const QString &reportNumber, const Charge &charge);

// The amounts of a report in ten-thousandths, from the master prices of
// the ticked services.  The tax is the taxable part times the rate,
// rounded to the nearest ten-thousandth, halves to even.  The rate is
// taken to seven decimals (it is held in single precision, which carries
// no more), so the rounding works on exact numbers.
struct Totals
{
    qint64 subTotal = 0;
    qint64 tax = 0;
    qint64 total = 0;
};
Totals computeTotals(const QList<Service> &services, const QList<bool> &checked, double taxRate);

// Makes the report's rows of DB_ServiceHistory match the ticks (the number
// in its stored form, upper-cased): an unticked
// service loses its row, a newly ticked one gets a row at the master price,
// a row kept keeps its cost.  Rows of services not in the list (orphans)
// are left alone.  Throws CorvaneError.
void writeServiceHistory(TMData &data, const QString &reportNumber, const QList<Service> &services,
                         const QList<bool> &checked);

// Whether any history row (deleted ones included) charges the service.
bool isServiceInUse(TMData &data, const QString &code);
// False when the service is no longer in the table; nothing is changed then.
bool deleteService(TMData &data, const QString &code);
bool updateService(TMData &data, const Service &service);
// A new service with the next free code; returns the code.
QString addService(TMData &data, const QString &description, qint64 cost, bool taxable);

// Money shown in the user's currency format.
QString currencyText(qint64 tenThousandths);

// The tax rate as its button and dialog show it: the percentage with three
// decimals ("7.750%").
QString taxRateText(double rate);
// The rate typed into the tax dialog: with "%" the number before the first
// "%" is a percentage, without it the text is the fraction itself ("7.75"
// is 775 %).  Nothing when the text is not a number.  The result is held
// at single precision.
std::optional<double> parseTaxRate(const QString &text);

// The payment types FeePayType counts into: a blank first entry, then
// "Cash" ... "Other".
const QStringList &paymentTypes();
// The entry a stored FeePayType names ("99" is the last, "Other"); empty
// when it names none.
QString paymentTypeText(const QString &stored);
// FeePayType of a combo selection: "00" for none, "99" for the last item,
// otherwise the index.
QString payTypeCode(int index, int count);
// The combo index of a stored FeePayType: -1 (no selection) for text that
// is not a number or is negative, the last item for a number past the end.
int payTypeIndex(const QString &stored, int count);

} // namespace InspectionServices
