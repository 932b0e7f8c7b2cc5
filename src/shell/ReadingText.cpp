#include "shell/ReadingText.h"

#include "text/RecordFormat.h"

#include <QByteArrayList>

namespace {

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

char Separator(TCsvDialect dialect)
{
    return dialect == TCsvDialect::Comma ? ',' : ';';
}

// A weight with the dialect's decimal sign.
QByteArray Decimal(const QByteArray &weight, TCsvDialect dialect)
{
    return dialect == TCsvDialect::Comma ? weight : QByteArray(weight).replace('.', ',');
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
QByteArray Csv(const QByteArray &field, TCsvDialect dialect)
{
    if (!field.contains(Separator(dialect)) && !field.contains('"') && !field.contains('\n') &&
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
    return QByteArrayList{FormatLocalTime(localMsecs), OrDash(reading.value),
                          OrDash(reading.unit),        OrDash(State(reading)),
                          OrDash(Kind(reading.kind)),  OrDash(Flags(reading)),
                          FormatName(reading.format)}
        .join(' ');
}

QByteArray ReadingCsvHeader(TCsvDialect dialect)
{
    return QByteArray("time,value,unit,stable,kind,tare,overload,underload,checksum_failed,format")
        .replace(',', Separator(dialect));
}

QByteArray ReadingCsvLine(qint64 localMsecs, const TScaleReading &reading, TCsvDialect dialect)
{
    QByteArrayList fields{FormatLocalTime(localMsecs),
                          Decimal(reading.value, dialect),
                          reading.unit,
                          Stability(reading),
                          Kind(reading.kind),
                          Decimal(reading.tare, dialect),
                          Bit(reading.overload),
                          Bit(reading.underload),
                          Bit(reading.checksumFailed),
                          FormatName(reading.format)};
    for (QByteArray &field : fields)
        field = Csv(field, dialect);
    return fields.join(Separator(dialect));
}
