#pragma once
// The name of a port on its 65-pixel button: the whole path does not fit, and the part that
// tells ports apart is at its end.

#include <QByteArray>
#include <QList>

// The shortest name that tells `port` apart from the other `ports`: a device under /dev loses
// "/dev/" ("pts/3", "ttyUSB0"), a path elsewhere keeps its file name ("ttyV0"), and where
// another port would read alike, directories are put back until none does. A name without a
// directory ("ttyS0") stays as it is.
QByteArray ShortPortName(const QByteArray &port, const QList<QByteArray> &ports);
