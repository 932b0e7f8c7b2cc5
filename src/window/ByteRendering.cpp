#include "window/ByteRendering.h"

namespace {

const char HexDigits[] = "0123456789ABCDEF";

void AppendRendering(QByteArray &out, quint8 byte)
{
    if (byte >= 32) {
        out.append(char(byte));
    } else if (byte == 10) {
        out.append("<lf>");
    } else if (byte == 13) {
        out.append("<cr>");
    } else {
        const char code[] = {'<', HexDigits[byte >> 4], HexDigits[byte & 15], '>'};
        out.append(code, sizeof code);
    }
}

} // namespace

QByteArray RenderBytes(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendRendering(out, quint8(c));
    return out;
}
