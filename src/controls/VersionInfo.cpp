/*
 * Binds a replaceable block source to the entry lookup; the default constructor delegates with
 * ProgramVersionBlock as that source.
 */
#include "controls/VersionInfo.h"

#include <utility>

TVerInfo::TVerInfo(QObject *owner) : TVerInfo(ProgramVersionBlock, owner) {}

TVerInfo::TVerInfo(TBlockSource source, QObject *owner)
    : QObject(owner), FBlockSource(std::move(source))
{}

QByteArray TVerInfo::GetVerValue(const QByteArray &name) const
{
    return VersionEntry(FBlockSource(), name);
}
