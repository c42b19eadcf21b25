#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The master list in DESCCODE order (description, then code).
QList<Service> loadServiceList(TMData &data);
// The rows of one report, in table order.
QList<Charge> loadServiceHistory(TMData &data, const QString &reportNumber);
// The master services charged on the report, in master list order.
QList<Service> chargedServices(TMData &data, const QString &reportNumber);

// The payment types FeePayType counts into: a blank first entry, then
// "Cash" ... "Other".
const QStringList &paymentTypes();
// The entry a stored FeePayType names ("99" is the last, "Other"); empty
// when it names none.
QString paymentTypeText(const QString &stored);

} // namespace InspectionServices
