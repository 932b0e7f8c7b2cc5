#pragma once
// What every fuzz target needs: the input as bytes, and a check that stops the run where a
// property does not hold, so that libFuzzer keeps the input.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}
