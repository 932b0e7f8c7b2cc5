#include "desktop/DesktopSession.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// How soon the window shows is the start-up benchmark's business; here the bound only ends a
// console that never shows. A console reading a profile file of 100 000 entries took more
// than 15 s to show on a machine running ten times what it has cores for.
constexpr int WindowTimeoutMs = 60000;
}

TDesktopSession::TDesktopSession(const QList<QStringList> &scales,
                                 const QStringList &extraArguments, const QString &program,
                                 const QString &windowManager)
    : FDesktop(TDesktop::DefaultScreen, windowManager)
{
    if (!FDesktop.Started())
        return;
    QStringList arguments;
    for (const QStringList &scale : scales) {
        auto simulator = std::make_shared<TPtySimulator>(scale);
        if (!simulator->Started())
            return;
        // a scale that keeps a stable link is known to the console by it
        const qsizetype link = scale.indexOf(QStringLiteral("--link"));
        FPorts << (link >= 0 ? scale.value(link + 1) : QString::fromLocal8Bit(simulator->Path()));
        arguments << "--port" << FPorts.last();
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
    if (FWindow != 0)
        FClientArea = FDesktop.Geometry(FWindow); // fixed: the window is not moved
}

TDesktopSession::~TDesktopSession()
{
    if (!QTest::currentTestFailed())
        return;
    for (int i = 0; i < FScales.size(); ++i)
        for (const QByteArray &line : FScales[i]->Log())
            qInfo("scale %d: %s", i + 1, line.constData());
}

QImage TDesktopSession::Shot(const QString &name) const
{
    return FDesktop.Screenshot(name, FDesktop.Geometry(FWindow));
}

bool TDesktopSession::Highlighted(const QPoint &button, const QString &shotName) const
{
    const QRect face = Layout::Face(button);
    // the caption covers a part of the face; most of it shows the face colour
    return Pixels::Count(Shot(shotName), face, Layout::Highlight) >
           face.width() * face.height() / 2;
}

bool TDesktopSession::HighlightedNow(const QPoint &button) const
{
    const QRect face = Layout::Face(button);
    const QImage grabbed = FDesktop.Grab(face.translated(FClientArea.topLeft()));
    return Pixels::Count(grabbed, grabbed.rect(), Layout::Highlight) >
           face.width() * face.height() / 2;
}

bool TDesktopSession::AnswerBox(const QString &caption, const QStringList &keys) const
{
    const QString exact = "^" + QRegularExpression::escape(caption) + "$";
    const qulonglong box = FDesktop.WaitForWindow(exact);
    if (box == 0)
        return false;
    FDesktop.Keys(box, keys);
    return true;
}

int TDesktopSession::BoxCount() const
{
    const QByteArray found =
        FDesktop.Xdotool({"search", "--onlyvisible", "--pid", QString::number(Pid())});
    int count = 0;
    for (const QByteArray &line : found.split('\n'))
        count += !line.trimmed().isEmpty() && line.trimmed().toULongLong() != FWindow;
    return count;
}

bool TDesktopSession::FillBox(const QString &caption, const QStringList &values) const
{
    const qulonglong box = FDesktop.WaitForWindow("^" + QRegularExpression::escape(caption) + "$");
    if (box == 0)
        return false;
    QStringList keys;
    for (const QString &value : values) {
        if (!value.isNull()) {
            FDesktop.Keys(box, QStringList{"End"} + QStringList(24, "BackSpace"));
            FDesktop.Type(box, value);
        }
        FDesktop.Keys(box, {"Return"});
    }
    return FDesktop.WaitForNoWindow("^" + QRegularExpression::escape(caption) + "$");
}

bool TDesktopSession::PickFirstProfile(const QString &caption) const
{
    // the first activation shows the list with its first entry selected
    FDesktop.Focus(FWindow);
    if (!QTest::qWaitFor([&] { return Highlighted(Layout::ProfileButton, "list"); }, 5000))
        return false;
    Keys({"Return"});
    return QTest::qWaitFor([&] { return Caption() == caption; }, 5000);
}

QList<double> TDesktopSession::LogTimes(const QByteArray &fragment, int scale)
{
    QList<double> times;
    for (const QByteArray &line : Scale(scale).LogLines(fragment))
        times.append(line.split(' ').first().toDouble());
    return times;
}

int TDesktopSession::FirstScale() const
{
    int first = 0;
    for (int i = 1; i < int(FScales.size()); ++i) {
        if (FPorts[i].compare(FPorts[first], Qt::CaseInsensitive) < 0)
            first = i;
    }
    return first;
}
