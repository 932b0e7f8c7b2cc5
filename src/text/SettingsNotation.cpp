#include "text/SettingsNotation.h"

#include "text/IntegerNotation.h"
#include "text/TextUtils.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int Fields = 4;
constexpr char CustomName[] = "Custom";
constexpr qsizetype MostRateDigits = 9;
constexpr char ParityLetters[] = {'N', 'O', 'E', 'M', 'S'};
constexpr int FewestDataBits = 5;
constexpr int MostDataBits = 8;
constexpr struct {
    const char *text;
    int tenths;
} StopBitsTexts[] = {{"1", 10}, {"1.5", 15}, {"2", 20}};

// The profile rule's parity: only these two letters, as written; anything else is odd.
constexpr struct {
    const char *text;
    char parity;
} ProfileParities[] = {{"E", 'E'}, {"N", 'N'}};
constexpr char ProfileOtherParity = 'O';

// Each field reader sets its value and returns true, or returns false and leaves it.

bool ReadRate(QByteArrayView text, qint32 &baud)
{
    if (text.compare(CustomName, Qt::CaseInsensitive) == 0) {
        baud = CustomBaud;
        return true;
    }
    if (text.isEmpty() || text.size() > MostRateDigits || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), IsDecimalDigit))
        return false;
    baud = 0;
    for (char c : text)
        baud = baud * 10 + (c - '0');
    return true;
}

bool ReadParity(QByteArrayView text, char &parity)
{
    if (text.size() != 1)
        return false;
    const char c = text.front();
    const char letter = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    const auto known = std::find(std::begin(ParityLetters), std::end(ParityLetters), letter);
    if (known == std::end(ParityLetters))
        return false;
    parity = letter;
    return true;
}

bool ReadDataBits(QByteArrayView text, int &bits)
{
    if (text.size() != 1 || text.front() < '0' + FewestDataBits ||
        text.front() > '0' + MostDataBits)
        return false;
    bits = text.front() - '0';
    return true;
}

bool ReadStopBits(QByteArrayView text, int &tenths)
{
    const auto known = std::find_if(std::begin(StopBitsTexts), std::end(StopBitsTexts),
                                    [&](const auto &row) { return text == row.text; });
    if (known == std::end(StopBitsTexts))
        return false;
    tenths = known->tenths;
    return true;
}

char ProfileParity(const QByteArray &text)
{
    const auto known = std::find_if(std::begin(ProfileParities), std::end(ProfileParities),
                                    [&](const auto &row) { return text == row.text; });
    return known == std::end(ProfileParities) ? ProfileOtherParity : known->parity;
}

QByteArray StopBitsText(int tenths)
{
    const auto known = std::find_if(std::begin(StopBitsTexts), std::end(StopBitsTexts),
                                    [&](const auto &row) { return row.tenths == tenths; });
    return known == std::end(StopBitsTexts) ? QByteArray() : QByteArray(known->text);
}

} // namespace

bool ReadSettingsFields(QByteArrayView text, TSettingsFields &fields)
{
    QByteArrayView parts[Fields];
    qsizetype start = 0;
    for (int i = 0; i < Fields; ++i) {
        const qsizetype comma = text.indexOf(',', start);
        const bool last = i == Fields - 1;
        if ((comma < 0) != last)
            return false;
        parts[i] = text.sliced(start, (last ? text.size() : comma) - start);
        start = comma + 1;
    }
    TSettingsFields read;
    if (!ReadRate(parts[0], read.baud) || !ReadParity(parts[1], read.parity) ||
        !ReadDataBits(parts[2], read.dataBits) || !ReadStopBits(parts[3], read.stopTenths))
        return false;
    fields = read;
    return true;
}

TSettingsFields ReadProfileSettingsFields(const QByteArray &text)
{
    TSettingsFields fields;
    ReadRate(FieldAt(1, ',', text), fields.baud);
    fields.parity = ProfileParity(FieldAt(2, ',', text));
    ReadDataBits(FieldAt(3, ',', text), fields.dataBits);
    ReadStopBits(FieldAt(4, ',', text), fields.stopTenths);
    return fields;
}

QByteArray SettingsFieldsText(const TSettingsFields &fields)
{
    const QByteArray rate =
        fields.baud == CustomBaud ? QByteArray(CustomName) : QByteArray::number(fields.baud);
    return rate + ',' + fields.parity + ',' + QByteArray::number(fields.dataBits) + ',' +
           StopBitsText(fields.stopTenths);
}
