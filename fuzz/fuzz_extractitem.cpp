// Item extraction and the other text utilities on arbitrary bytes. Input: item number,
// flags, separator, quote character, then the text.
#include "FuzzSupport.h"
#include "text/TextUtils.h"

namespace {

// Without quote marks the fields of a text joined by their separator give the text back.
void CheckFieldsRebuildText(char separator, const QByteArray &text)
{
    const qsizetype fields = text.count(separator) + 1;
    if (text.contains('"') || fields > 127)
        return;
    QByteArray joined;
    for (qsizetype i = 1; i <= fields; ++i) {
        if (i > 1)
            joined += separator;
        joined += FieldAt(qint8(i), separator, text);
    }
    Check(joined == text);
    if (fields < 127)
        Check(FieldAt(qint8(fields + 1), separator, text).isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qint8 item = qint8(data[0]);
    const bool merge = data[1] & 1;
    const char separator = char(data[2]);
    const char quote = char(data[3]);
    const QByteArray text = FuzzBytes(data + 4, size - 4);

    TCharSet separators;
    separators.set(uchar(separator));
    TCharSet quotes;
    if (quote != separator)
        quotes.set(uchar(quote));
    const QByteArray extracted = ExtractItem(item, text, separators, quotes, merge);
    Check(extracted.size() <= text.size());
    if (item == 0 || item == -128)
        Check(extracted.isEmpty());
    if (!quotes.any())
        Check(!extracted.contains(separator));

    CheckFieldsRebuildText(separator, text);

    const QByteArray word = WordAt(item, text);
    Check(!word.contains(' ') && !word.contains('\t'));
    const int words = WordCount(text);
    Check(words >= 1);
    if (words < 127)
        Check(!WordAt(qint8(words), text).isEmpty() || words == 1);

    Check(!StripChar('A', separator, text).contains(separator));
    const QByteArray both = StripChar(char(data[1] >> 1), quote, text);
    Check(both.size() <= text.size());
    Check(CopyRange(text, item, data[1]).size() <= text.size());
    Check(TranslateChars(QByteArray(1, separator), QByteArray(1, quote), text).size() ==
          text.size());
    StrToIntBase(text, data[1]);
    return 0;
}
