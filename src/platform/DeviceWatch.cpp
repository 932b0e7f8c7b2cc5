#include "platform/DeviceWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

// IN_ATTRIB too: udev opens a new node to its group (0600 to 0660) a moment after it appears.
constexpr uint32_t WatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// Notices after which the folders to watch may be others: a folder came, went or moved, or
// notices were lost.
constexpr uint32_t Rearranging =
    IN_ISDIR | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_Q_OVERFLOW;

// The folder itself when it exists, else its nearest parent that does.
QString NearestExisting(QString folder)
{
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

} // namespace

TDeviceWatch::TDeviceWatch(QObject *parent) : QObject(parent)
{
    FPoll.setInterval(PollMs);
    connect(&FPoll, &QTimer::timeout, this, &TDeviceWatch::Changed);
}

TDeviceWatch::~TDeviceWatch()
{
    Release();
}

void TDeviceWatch::Start(const QStringList &folders)
{
    Release();
    FWatching = true;
    for (const QString &folder : folders) {
        const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!folder.isEmpty() && !FFolders.contains(path))
            FFolders << path;
    }
    FDescriptor = OpenInotify();
    if (FDescriptor < 0) {
        FallBackToPoll();
        return;
    }
    FNotifier = new QSocketNotifier(FDescriptor, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TDeviceWatch::ReadNotices);
    Rewatch();
}

void TDeviceWatch::Stop()
{
    Release();
}

int TDeviceWatch::OpenInotify()
{
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

void TDeviceWatch::Release()
{
    FPoll.stop();
    ReleaseInotify();
    FFolders.clear();
    FWatching = false;
}

// Closing the descriptor removes its watches and the notices not yet read. The notifier goes
// later: this may run from its own signal (a folder lost, or a slot of Changed starting again).
void TDeviceWatch::ReleaseInotify()
{
    if (FNotifier) {
        FNotifier->setEnabled(false);
        FNotifier->deleteLater();
        FNotifier = nullptr;
    }
    if (FDescriptor >= 0)
        ::close(FDescriptor);
    FDescriptor = -1;
    FWatches.clear();
}

void TDeviceWatch::FallBackToPoll()
{
    ReleaseInotify();
    FPoll.start();
}

// Watches, for each folder, the folder or its nearest existing parent, and drops the watches
// no folder needs any more. A path already watched keeps its watch; one that now names another
// folder (deleted and made again) gets a new one.
void TDeviceWatch::Rewatch()
{
    QSet<int> watches;
    for (const QString &folder : FFolders) {
        const QByteArray path = QFile::encodeName(NearestExisting(folder));
        const int watch =
            ::inotify_add_watch(FDescriptor, path.constData(), WatchMask | IN_ONLYDIR);
        if (watch >= 0)
            watches.insert(watch);
    }
    for (const int watch : std::as_const(FWatches)) {
        if (!watches.contains(watch))
            ::inotify_rm_watch(FDescriptor, watch);
    }
    FWatches = watches;
    if (FWatches.isEmpty())
        FallBackToPoll();
}

// Reads every notice there is, so that a burst is told once.
void TDeviceWatch::ReadNotices()
{
    bool changed = false;
    bool rearrange = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(FDescriptor, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && errno != EAGAIN) {
            // the descriptor failed: nothing more will come from it
            FallBackToPoll();
            changed = true;
            break;
        }
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *notice = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + notice->len);
            // a watch ends by our own removal, or because its folder went
            const bool ended = (notice->mask & IN_IGNORED) && FWatches.remove(notice->wd);
            changed |= !(notice->mask & IN_IGNORED) || ended;
            rearrange |= (notice->mask & Rearranging) || ended;
        }
    }
    if (rearrange && FDescriptor >= 0)
        Rewatch();
    if (changed)
        emit Changed();
}
