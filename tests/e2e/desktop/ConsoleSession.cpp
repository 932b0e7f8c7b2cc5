#include "desktop/ConsoleSession.h"

#include <QRegularExpression>
#include <QTest>

namespace {
constexpr int WindowTimeoutMs = 15000;
}

TConsoleSession::TConsoleSession(const QList<QStringList> &scales,
                                 const QStringList &extraArguments, const QString &program)
{
    if (!FDesktop.Started())
        return;
    QStringList arguments;
    for (const QStringList &scale : scales) {
        auto simulator = std::make_shared<TPtySimulator>(scale);
        if (!simulator->Started())
            return;
        arguments << "--port" << QString::fromLocal8Bit(simulator->Path());
        FScales.append(simulator);
    }
    FConsole = FDesktop.StartConsole(arguments + extraArguments, program);
    [[maybe_unused]] const bool came = QTest::qWaitFor(
        [&] {
            const QByteArray found =
                FDesktop.Xdotool({"search", "--onlyvisible", "--pid", QString::number(Pid()),
                                  "--name", "^Skalitor( - .*)?$"});
            FWindow = found.split('\n').first().trimmed().toULongLong();
            return FWindow != 0 || FConsole->state() == QProcess::NotRunning;
        },
        WindowTimeoutMs);
}

QImage TConsoleSession::Shot(const QString &name) const
{
    return FDesktop.Screenshot(name, FDesktop.Geometry(FWindow));
}

bool TConsoleSession::Highlighted(const QPoint &button, const QString &shotName) const
{
    const QRect face = Layout::Face(button);
    // the caption covers a part of the face; most of it shows the face colour
    return Pixels::Count(Shot(shotName), face, Layout::Highlight) >
           face.width() * face.height() / 2;
}

bool TConsoleSession::AnswerBox(const QString &caption, const QStringList &keys) const
{
    const QString exact = "^" + QRegularExpression::escape(caption) + "$";
    const qulonglong box = FDesktop.WaitForWindow(exact);
    if (box == 0)
        return false;
    FDesktop.Keys(box, keys);
    return true;
}

int TConsoleSession::BoxCount() const
{
    const QByteArray found =
        FDesktop.Xdotool({"search", "--onlyvisible", "--pid", QString::number(Pid())});
    int count = 0;
    for (const QByteArray &line : found.split('\n'))
        count += !line.trimmed().isEmpty() && line.trimmed().toULongLong() != FWindow;
    return count;
}
