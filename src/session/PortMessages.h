#pragma once
// What the technician is told of a serial port, in the window and from the shell alike; texts
// in code page 1250.

#include "platform/ComPort.h"

#include <QByteArray>

// Why `port` did not open, by the cause the system tells.
QByteArray OpenFailureText(const QByteArray &port, const ESerialError &error);
// The open line broke (an adapter pulled out).
QByteArray LineBrokenText(const QByteArray &port);
// Something was to be sent while no port is open.
QByteArray NotOpenText(const QByteArray &port);
// The pane's note of a break.
QByteArray BreakNoteText(const QByteArray &port);
// The name the port had now belongs to another device, which the console leaves alone.
QByteArray StrangerText(const QByteArray &port);
// Another adapter carries the serial number of the device that `port` was (`awaited`), and its
// old USB place, when known, is what the console waits for.
QByteArray TwinText(const QByteArray &port, const TDeviceIdentity &awaited);
// A change of the line settings on a port that carries bytes alone (socket://): the device
// server's own configuration decides them.
QByteArray ServerDecidesText(const QByteArray &port);
// The port came back and opened by itself.
QByteArray ReopenedText(const QByteArray &port);
