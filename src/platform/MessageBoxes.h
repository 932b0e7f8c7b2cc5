#pragma once
// The program's two standard boxes, and the guard that keeps every error inside the
// event handler that raised it.

#include <QByteArray>
#include <QWidget>
#include <exception>
#include <functional>

// Caption "Skalitor", the text, one OK button; modal, the event loop keeps running.
void ShowMessage(QWidget *parent, const QByteArray &text);

// The text as the general error display shows it: a full stop appended when the last
// character sorts after ".".
QByteArray ErrorDisplayText(const QByteArray &text);

// Caption "Skalitor", an error symbol, one OK button and ErrorDisplayText(text).
void ShowErrorDisplay(QWidget *parent, const QByteArray &text);

// Runs a handler; any error it raises goes to the general error display and the program
// goes on with the state as the handler left it.
class TErrorGuard {
public:
    explicit TErrorGuard(QWidget *parent) : FParent(parent) {}

    void Run(const std::function<void()> &handler);
    // As Run, but while an earlier report of this guard is still on screen a new error is not
    // shown, so a repeating source cannot pile up boxes. When the handler fails, `failed`
    // runs before the report (an error it raises itself is dropped); a failure with such a
    // step (it ends a mode) is told once that box has closed, the first one only.
    void RunQuietly(const std::function<void()> &handler, const std::function<void()> &failed = {});

    bool Showing() const { return FShowing; }

private:
    void Guard(const std::function<void()> &handler, bool quiet,
               const std::function<void()> &failed);
    void Report(const QByteArray &text);

    QWidget *FParent;
    bool FShowing = false;
    QByteArray FWaiting; // a quiet report held while another was on screen
};
