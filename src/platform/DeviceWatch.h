#pragma once
// Tells at once when something changes in the watched folders (a node appears or goes, a link
// is made or moved, udev changes a node's mode), by inotify; where nothing can be watched, by a
// poll. Idle, it costs nothing: no timer runs unless it polls.

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QSocketNotifier;

class TDeviceWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int PollMs = 2000;

    explicit TDeviceWatch(QObject *parent = nullptr);
    ~TDeviceWatch() override;

    // Watches those of `folders` that exist; for one that does not exist yet, its nearest
    // existing parent, so that its appearance is seen (and then the folder itself is watched).
    // A watched folder that is deleted falls back to its parent the same way. Where not one
    // folder can be watched, or inotify is unavailable, polls every PollMs instead. Starting
    // again replaces the set.
    virtual void Start(const QStringList &folders);
    virtual void Stop();
    bool Watching() const { return FWatching; }
    bool Polling() const { return FPoll.isActive(); }

signals:
    // Something changed (once for all the notices there are when it reads them, however many
    // changes came), or a poll's tick. A slot may Start or Stop the watch.
    void Changed();

protected:
    // The system's notice descriptor (inotify_init1), or -1 where it has none to give.
    virtual int OpenInotify();

private:
    void Release();
    void ReleaseInotify();
    void FallBackToPoll();
    void Rewatch();
    void ReadNotices();

    QStringList FFolders;
    bool FWatching = false;
    int FDescriptor = -1;
    QSocketNotifier *FNotifier = nullptr; // a child
    QSet<int> FWatches;
    QTimer FPoll;
};
