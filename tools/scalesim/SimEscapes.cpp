/*
 * Decodes the escape notation into bytes and prints bytes as hexadecimal. DecodeEscapes copies
 * plain characters and gives those after a marker to one of two readers: ReadInteger can refuse
 * and so ends the decoding, while LenientHex accepts anything. `bytes` is written only on success
 * and `error` only on failure.
 */
#include "scalesim/SimEscapes.h"

#include <algorithm>
#include <cctype>

namespace {

// Letters past F have values too, G being 16 and Z 35. ReadInteger refuses them by its base check,
// but LenientHex counts them; -1 marks any other character.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'Z')
        return upper - 'A' + 10;
    return -1;
}

// Optional blanks and sign, then decimal digits, or hexadecimal ones after "$", "x" or "0x".
bool ReadInteger(const std::string &text, long &value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix without a digit after it is no number.
    if (i >= text.size())
        return false;
    long number = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        number = number * base + digit;
    }
    value = negative ? -number : number;
    return true;
}

// Base-16 reading that refuses nothing: every character counts with its letter value.
long LenientHex(const std::string &text)
{
    long number = 0;
    // "Z1" gives 35 * 16 + 1 = 561, of which the caller keeps the low byte 0x31. A character with
    // no value counts as 0.
    for (char c : text)
        number = number * 16 + std::max(DigitValue(c), 0);
    return number;
}

} // namespace

bool DecodeEscapes(const std::string &text, std::string &bytes, std::string &error)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#') {
            // Near the end of the text substr gives fewer characters: a final "#13" still reads as
            // 13, but a lone "#" is refused.
            const std::string digits = text.substr(i + 1, 3);
            long value = 0;
            if (!ReadInteger(digits, value)) {
                error = "'" + digits + "' is not a valid integer value";
                return false;
            }
            // "#013" and "#$0D" both give byte 13, and "#-01" gives 255.
            out += char(value & 0xFF);
            i += 3;
        } else if (text[i] == '@') {
            out += char(LenientHex(text.substr(i + 1, 2)) & 0xFF);
            i += 2;
        } else {
            out += text[i];
        }
    }
    bytes = out;
    return true;
}

std::string HexBytes(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char byte : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}
