#pragma once
// The one error kind of every text-to-number conversion of the program (escape notation,
// edit fields, value-entry box). what() is the user-facing message, without a full stop.

#include <QByteArray>
#include <stdexcept>

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QByteArray &message) : std::runtime_error(message.toStdString()) {}

    // "'<text>' is not a valid integer value"
    static EConvertError InvalidInteger(const QByteArray &text)
    {
        return EConvertError("'" + text + "' is not a valid integer value");
    }
    // "'<text>' is not a valid floating point value"
    static EConvertError InvalidFloat(const QByteArray &text)
    {
        return EConvertError("'" + text + "' is not a valid floating point value");
    }
};
