#pragma once
// The shell speaks English on every line it prints, as its help, its man page and the scripts
// that read it do. What the session tells of a port is Hungarian, as the window shows it; the
// shell says each such text in English instead, so that no line mixes the two.

#include "platform/ComPort.h"

#include <QByteArray>

// Why `device` did not open, by the cause the system told.
QByteArray OpenFailureInEnglish(const QByteArray &device, const ESerialError &error);

// The text with each of the session's Hungarian texts about `device` (a broken line, a port
// that is not open) in English; the rest as it is.
QByteArray InEnglish(const QByteArray &text, const QByteArray &device);
