#pragma once
// Answers the modal boxes a test provokes: each box that opens gets the next queued action,
// and its title and texts are recorded. A box that nobody expected is closed, and at the end
// it fails the test, as does an action that no box used.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class TModalDriver : public QObject {
    Q_OBJECT
public:
    using TAction = std::function<void(QWidget *box)>;

    TModalDriver();
    ~TModalDriver() override;

    // The next box that opens gets this action.
    void Expect(TAction action) { FActions.push_back(std::move(action)); }
    // Shortcuts: click the button whose caption (without "&") is `caption`.
    void ExpectClick(const QString &caption);
    void ExpectKey(int key);
    void ExpectClose();

    // "title|text|text..." of every box seen, in order.
    QStringList Seen() const { return FSeen; }
    int Count() const { return FSeen.size(); }
    // Waits until `count` boxes have been seen.
    bool WaitForCount(int count, int timeoutMs = 5000);
    // The boxes that nobody expected and the expected boxes that never came, told as the
    // failures they would make at the end; they are forgotten, so that a test that walks
    // many cases judges them case by case.
    QStringList TakeLeftovers();

    static QString Describe(QWidget *box);
    static void Click(QWidget *box, const QString &caption);

    // The box on the screen now, if any.
    static QWidget *OpenBox();

private:
    void Poll();

    QTimer FTimer;
    // Deleted boxes clear it, so a new box at the same address is still seen.
    QPointer<QWidget> FCurrent;
    QPointer<QWidget> FWaiting;
    QElapsedTimer FWaitingSince;
    std::deque<TAction> FActions;
    QStringList FSeen;
    QStringList FUnexpected;
};
