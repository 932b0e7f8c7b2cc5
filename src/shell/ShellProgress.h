#pragma once
// The progress of a long command on standard error: on a terminal one line, rewritten in place
// and never wider than the terminal; into a file or a pipe a line per step.

#include <QByteArray>

class TShellProgress {
public:
    explicit TShellProgress(int total);

    // Step `done` of the total, with what it is at (e.g. the settings being tried).
    void Show(int done, const QByteArray &text);
    // Takes the bar off the terminal's line, so that what is said next stands alone on it; the
    // next Show draws it again.
    void Clear();

    // The line drawn on a terminal `columns` wide: the bar, the count and the text, shortened to
    // fit; without the bar where it would be too short to tell anything.
    static QByteArray BarLine(int done, int total, const QByteArray &text, int columns);

private:
    int FTotal;
    bool FOnTerminal;
    int FShownWidth = 0; // what stands on the terminal's line
};
