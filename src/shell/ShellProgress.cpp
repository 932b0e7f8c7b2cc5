#include "shell/ShellProgress.h"

#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Where the terminal does not tell its width.
constexpr int DefaultColumns = 80;
// A bar shorter than this tells too little to be drawn.
constexpr int LeastBar = 10;

int TerminalColumns()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return DefaultColumns;
}

} // namespace

TShellProgress::TShellProgress(int total)
    : FTotal(std::max(1, total)), FOnTerminal(::isatty(STDERR_FILENO) == 1)
{}

QByteArray TShellProgress::BarLine(int done, int total, const QByteArray &text, int columns)
{
    // the last column stays free: a terminal that wraps there would start a new line
    const int width = std::max(1, columns - 1);
    const QByteArray count =
        QByteArray::number(done).rightJustified(QByteArray::number(total).size(), ' ') + '/' +
        QByteArray::number(total);
    const QByteArray tail = ' ' + count + ' ' + text;
    const int barWidth = width - int(tail.size()) - 2;
    if (barWidth < LeastBar)
        return (count + ' ' + text).left(width);
    const int filled = int(qint64(done) * barWidth / std::max(1, total));
    return '[' + QByteArray(filled, '#') + QByteArray(barWidth - filled, '.') + ']' + tail;
}

void TShellProgress::Show(int done, const QByteArray &text)
{
    if (!FOnTerminal) {
        std::fprintf(stderr, "%d/%d %s\n", done, FTotal, text.constData());
        return;
    }
    const QByteArray line = BarLine(done, FTotal, text, TerminalColumns());
    // blanks over what a longer line before left
    const QByteArray rest(std::max(0, FShownWidth - int(line.size())), ' ');
    std::fprintf(stderr, "\r%s%s", line.constData(), rest.constData());
    std::fflush(stderr);
    FShownWidth = int(line.size());
}

void TShellProgress::Clear()
{
    if (!FOnTerminal || FShownWidth == 0)
        return;
    std::fprintf(stderr, "\r%s\r", QByteArray(FShownWidth, ' ').constData());
    std::fflush(stderr);
    FShownWidth = 0;
}
