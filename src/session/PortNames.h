#pragma once
// The name of a port on its 65-pixel button: the whole path does not fit, and the part that
// tells ports apart is at its end.

#include <QByteArray>
#include <QList>

// The shortest name that tells `port` apart from the other `ports`: a device under /dev loses
// "/dev/" ("pts/3", "ttyUSB0"), a path elsewhere keeps its file name ("ttyV0"), and where
// another port would read alike, directories are put back until none does. A name without a
// directory ("ttyS0") stays as it is. A device server's port shows its host and port
// ("10.0.0.5:4001"), the whole name where two of the list have the same.
QByteArray ShortPortName(const QByteArray &port, const QList<QByteArray> &ports);

// The 1-based place of `port` in the sorted list `ports`. A port that is not in it (an adapter
// pulled out) takes the place of the last port that sorts before it, 0 when none does, so
// that the place after it is the next port in order.
int PortPlace(const QByteArray &port, const QList<QByteArray> &ports);
