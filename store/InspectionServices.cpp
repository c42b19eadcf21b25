#include "InspectionServices.h"

#include "TMData.h"

#include <cmath>

namespace InspectionServices {

namespace {

qint64 money(const XbTable &table, const QString &field)
{
    return std::llround(table.number(table.field(field)) * 10000.0);
}

} // namespace

QList<Service> loadServiceList(TMData &data)
{
    XbTable &services = data.DSet_InspServices;
    TMData::OpenGuard open(data, services);
    TMData::TagGuard guard(services);
    services.setIndexTag(QStringLiteral("DESCCODE"));
    QList<Service> list;
    for (services.first(); !services.isEof(); services.next()) {
        Service service;
        service.code = services.text(QStringLiteral("InspCode")).trimmed();
        service.description = services.text(QStringLiteral("InspDesc")).trimmed();
        service.cost = money(services, QStringLiteral("InspCost"));
        service.taxable = services.logical(services.field(QStringLiteral("Taxable")));
        list.append(service);
    }
    return list;
}

QList<Charge> loadServiceHistory(TMData &data, const QString &reportNumber)
{
    XbTable &history = data.DSet_ServiceHistory;
    TMData::OpenGuard open(data, history);
    TMData::TagGuard guard(history);
    history.setIndexTag(QStringLiteral("REPORTNO"));
    const QString key = reportNumber.trimmed().toUpper();
    QList<Charge> list;
    if (key.isEmpty())
        return list;
    history.setRange({key}, {key});
    for (history.first(); !history.isEof(); history.next()) {
        if (history.text(QStringLiteral("ReportNo")).trimmed().toUpper() != key)
            continue;
        list.append(
            {history.text(QStringLiteral("InspCode")).trimmed(), money(history, QStringLiteral("InspCost"))});
    }
    history.cancelRange();
    return list;
}

QList<Service> chargedServices(TMData &data, const QString &reportNumber)
{
    QStringList charged;
    for (const Charge &charge : loadServiceHistory(data, reportNumber))
        charged.append(charge.code);
    QList<Service> list;
    for (const Service &service : loadServiceList(data)) {
        if (charged.contains(service.code))
            list.append(service);
    }
    return list;
}

const QStringList &paymentTypes()
{
    static const QStringList types = {QString(),
                                      QStringLiteral("Cash"),
                                      QStringLiteral("Check"),
                                      QStringLiteral("Money Order"),
                                      QStringLiteral("American Express"),
                                      QStringLiteral("Discover"),
                                      QStringLiteral("Mastercard"),
                                      QStringLiteral("Visa"),
                                      QStringLiteral("Other")};
    return types;
}

QString paymentTypeText(const QString &stored)
{
    bool ok = false;
    const int index = stored.trimmed().toInt(&ok);
    if (!ok || index < 0)
        return QString();
    if (index == 99)
        return paymentTypes().constLast();
    return paymentTypes().value(index);
}

} // namespace InspectionServices
