#include "shell/ReadingText.h"

#include <QByteArrayList>
#include <QDateTime>

namespace {

QByteArray Time(qint64 localMsecs)
{
    // the local clock's reading, as the record writes it
    return QDateTime::fromMSecsSinceEpoch(localMsecs, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toLatin1();
}

QByteArray Kind(TScaleReading::TKind kind)
{
    switch (kind) {
    case TScaleReading::TKind::Gross:
        return "gross";
    case TScaleReading::TKind::Net:
        return "net";
    case TScaleReading::TKind::Tare:
        return "tare";
    default:
        return {};
    }
}

// Empty when the frame says nothing of motion.
QByteArray State(const TScaleReading &reading)
{
    if (!reading.motionKnown)
        return {};
    return reading.stable ? "stable" : "moving";
}

QByteArray Flags(const TScaleReading &reading)
{
    QByteArrayList flags;
    if (reading.overload)
        flags << "overload";
    if (reading.underload)
        flags << "underload";
    if (reading.checksumFailed)
        flags << "checksum-failed";
    if (!reading.tare.isEmpty())
        flags << "tare=" + reading.tare;
    return flags.join(',');
}

QByteArray OrDash(const QByteArray &field)
{
    return field.isEmpty() ? QByteArray("-") : field;
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
QByteArray Csv(const QByteArray &field)
{
    if (!field.contains(',') && !field.contains('"') && !field.contains('\n') &&
        !field.contains('\r'))
        return field;
    return '"' + QByteArray(field).replace("\"", "\"\"") + '"';
}

QByteArray Bit(bool value)
{
    return value ? "1" : "0";
}

// Empty when the frame says nothing of motion.
QByteArray Stability(const TScaleReading &reading)
{
    return reading.motionKnown ? Bit(reading.stable) : QByteArray();
}

} // namespace

QByteArray ReadingLine(qint64 localMsecs, const TScaleReading &reading)
{
    return QByteArrayList{Time(localMsecs),           OrDash(reading.value),
                          OrDash(reading.unit),       OrDash(State(reading)),
                          OrDash(Kind(reading.kind)), OrDash(Flags(reading)),
                          FormatName(reading.format)}
        .join(' ');
}

QByteArray ReadingCsvHeader()
{
    return "time,value,unit,stable,kind,tare,overload,underload,checksum_failed,format";
}

QByteArray ReadingCsvLine(qint64 localMsecs, const TScaleReading &reading)
{
    QByteArrayList fields{
        Time(localMsecs),          reading.value,          reading.unit,
        Stability(reading),        Kind(reading.kind),     reading.tare,
        Bit(reading.overload),     Bit(reading.underload), Bit(reading.checksumFailed),
        FormatName(reading.format)};
    for (QByteArray &field : fields)
        field = Csv(field);
    return fields.join(',');
}
