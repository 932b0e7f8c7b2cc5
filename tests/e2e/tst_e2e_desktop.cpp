// The console on a technician's desktop: where the window stands and what its frame offers,
// the boxes' outer sizes once a window manager frames them, the focus after a box, the
// window's icon, and a scaled screen.

#include "desktop/DesktopSession.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString Vorex = QStringLiteral("Skalitor - Vorex");
const QPoint DesignedPlace(293, 422);
const QSize ClientArea(375, 236);

// _MOTIF_WM_HINTS: flags, functions, decorations
enum : quint32 { MwmFunctions = 1, MwmDecorations = 2 };
enum : quint32 { FuncMinimize = 8, FuncMaximize = 16, FuncClose = 32 };
enum : quint32 { DecorTitle = 8, DecorMenu = 16, DecorMinimize = 32, DecorMaximize = 64 };

struct TMotifHints {
    quint32 Flags = 0;
    quint32 Functions = 0;
    quint32 Decorations = 0;

    // What the window asks for: with the functions flag only those listed, else all.
    bool Offers(quint32 function) const
    {
        return !(Flags & MwmFunctions) || (Functions & function);
    }
};

TMotifHints MotifHints(const TDesktop &desktop, qulonglong window)
{
    const QList<quint32> values = desktop.Property(window, "_MOTIF_WM_HINTS");
    if (values.size() < 3)
        return {};
    return {values[0], values[1], values[2]};
}

QString Exact(const QString &caption)
{
    return "^" + QRegularExpression::escape(caption) + "$";
}

// The boxes whose outer size is measured, and how a technician opens and closes them.
struct TBox {
    QString Caption;
    QStringList OpenKeys;
    bool OpenByRepeatButton;
    QStringList CloseKeys;
};

TBox BoxOf(const QString &name)
{
    if (name == "quit-question")
        return {QStringLiteral("Skalitor"), {"Escape"}, false, {"n"}};
    return {QString::fromUtf8("ismétlés"), {}, true, {"Escape"}};
}

// Opens the box on an idle console and measures it: the outer rectangle when it appears and a
// moment later, and the main window's outer rectangle.
struct TBoxMeasure {
    QRect Outer;
    QRect OuterLater;
    QRect Client;
    QRect MainOuter;
    TMotifHints Hints;
};

bool MeasureBox(TDesktopSession &session, const TBox &box, const QString &shot,
                TBoxMeasure &measure)
{
    if (!session.Started() || !session.PickFirstProfile(Vorex))
        return false;
    if (box.OpenByRepeatButton)
        session.Click(Layout::RepeatButton);
    else
        session.Keys(box.OpenKeys);
    TDesktop &desktop = session.Desktop();
    const qulonglong window = desktop.WaitForWindow(Exact(box.Caption));
    if (window == 0)
        return false;
    measure.Outer = desktop.FrameGeometry(window);
    QTest::qWait(300);
    measure.OuterLater = desktop.FrameGeometry(window);
    measure.Client = desktop.Geometry(window);
    measure.MainOuter = desktop.FrameGeometry(session.Window());
    measure.Hints = MotifHints(desktop, window);
    desktop.Screenshot(shot, measure.MainOuter.united(measure.Outer));
    desktop.Keys(window, box.CloseKeys);
    return desktop.WaitForNoWindow(Exact(box.Caption));
}

} // namespace

class TDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void mainWindow();
    void boxesKeepTheirOuterSize_data();
    void boxesKeepTheirOuterSize();
    void focusComesBackAfterBox();
    void scaledScreen_data();
    void scaledScreen();
};

void TDesktopTest::mainWindow()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    TDesktop &desktop = session.Desktop();
    const QRect outer = desktop.FrameGeometry(session.Window());
    const QRect client = desktop.Geometry(session.Window());
    qInfo("main window: outer %dx%d at %d,%d, client %dx%d at %d,%d", outer.width(), outer.height(),
          outer.x(), outer.y(), client.width(), client.height(), client.x(), client.y());
    QCOMPARE(outer.topLeft(), DesignedPlace);
    QCOMPARE(client.size(), ClientArea);
    QCOMPARE(outer.size() != client.size(), desktop.Framed());

    // The frame offers minimise and maximise; the window manager may refuse to maximise a
    // window of fixed size, and it does not let the user resize it.
    const TMotifHints hints = MotifHints(desktop, session.Window());
    QVERIFY(hints.Offers(FuncMinimize) && hints.Offers(FuncMaximize) && hints.Offers(FuncClose));
    const quint32 decorations = DecorTitle | DecorMenu | DecorMinimize | DecorMaximize;
    QCOMPARE(hints.Decorations & decorations, decorations);
    if (desktop.Framed()) {
        const QList<quint32> allowed =
            desktop.Property(session.Window(), "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY(allowed.contains(desktop.Atom("_NET_WM_ACTION_MINIMIZE")));
        QVERIFY(allowed.contains(desktop.Atom("_NET_WM_ACTION_CLOSE")));
        QVERIFY(!allowed.contains(desktop.Atom("_NET_WM_ACTION_RESIZE")));
    }

    // The icon: images of width, height and ARGB pixels; the program's own shows its
    // sky-blue ground.
    const QList<quint32> icon = desktop.Property(session.Window(), "_NET_WM_ICON");
    QVERIFY2(icon.size() > 2, "the window has no icon");
    int images = 0;
    int largest = 0;
    for (int at = 0; at + 2 <= icon.size();) {
        const int width = int(icon[at]);
        const int height = int(icon[at + 1]);
        QVERIFY(width > 0 && height > 0 && at + 2 + width * height <= icon.size());
        if (width >= largest) {
            largest = width;
            const auto pixels = icon.mid(at + 2, width * height);
            QVERIFY2(pixels.count(0xFFA6CAF0u) > width * height / 4, "not the program's icon");
        }
        at += 2 + width * height;
        ++images;
    }
    QVERIFY(largest >= 48);
    qInfo("icon: %d images, the largest %d pixels wide", images, largest);
}

void TDesktopTest::boxesKeepTheirOuterSize_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("quit-question") << "quit-question";
    QTest::newRow("repeat-box") << "repeat-box";
}

void TDesktopTest::boxesKeepTheirOuterSize()
{
    QFETCH(QString, box);
    const TBox what = BoxOf(box);
    TBoxMeasure here;
    {
        TDesktopSession session(QStringList{"--preset", "vorex"});
        QVERIFY2(MeasureBox(session, what, "box-" + box, here), "the box did not come and go");
    }
    qInfo("%s: outer %dx%d, client %dx%d", qPrintable(box), here.Outer.width(), here.Outer.height(),
          here.Client.width(), here.Client.height());

    // Shown at its size: the window manager does not resize it afterwards.
    QCOMPARE(here.OuterLater, here.Outer);
    // Centred on the main window, frames included.
    const QPoint offset = here.Outer.center() - here.MainOuter.center();
    QVERIFY2(offset.manhattanLength() <= 1,
             qPrintable(QString("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
    // Border icons: the button-choice box has none, so no close box; the value box has only
    // the close box.
    QCOMPARE(here.Hints.Offers(FuncClose), box == "repeat-box");
    QVERIFY(!here.Hints.Offers(FuncMinimize));
    QVERIFY(!here.Hints.Offers(FuncMaximize));

    // The designed outer size is what the box measures without a frame.
    if (here.Outer == here.Client)
        return;
    TBoxMeasure bare;
    {
        TDesktopSession session(QList<QStringList>{{"--preset", "vorex"}}, {}, {}, QString());
        QVERIFY2(MeasureBox(session, what, "box-" + box + "-bare", bare),
                 "the box did not come and go");
    }
    QCOMPARE(bare.Outer, bare.Client);
    QCOMPARE(here.Outer.size(), bare.Outer.size());
}

void TDesktopTest::focusComesBackAfterBox()
{
    TDesktopSession session(QStringList{"--preset", "vorex"});
    QVERIFY2(session.Started(), "no console window");
    TDesktop &desktop = session.Desktop();
    if (!desktop.Framed())
        QSKIP("without a window manager nothing gives the focus back");
    QVERIFY(session.PickFirstProfile(Vorex));
    // Keys go wherever the focus is: the test neither clicks nor focuses a window.
    const auto press = [&](const char *key) { desktop.Xdotool({"key", key}); };

    press("Escape");
    const qulonglong question = desktop.WaitForWindow(Exact("Skalitor"));
    QVERIFY2(question != 0, "no quit question");
    QTRY_COMPARE_WITH_TIMEOUT(desktop.FocusedWindow(), question, 5000);
    press("n");
    QVERIFY(desktop.WaitForNoWindow(Exact("Skalitor")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.FocusedWindow(), session.Window(), 5000);
    press("t");
    QTRY_VERIFY_WITH_TIMEOUT(session.HighlightedNow(Layout::ProfileButton), 5000);
    press("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!session.HighlightedNow(Layout::ProfileButton), 5000);

    session.Click(Layout::RepeatButton);
    const qulonglong values = desktop.WaitForWindow(Exact(QString::fromUtf8("ismétlés")));
    QVERIFY2(values != 0, "no value box");
    QTRY_COMPARE_WITH_TIMEOUT(desktop.FocusedWindow(), values, 5000);
    press("Escape");
    QVERIFY(desktop.WaitForNoWindow(Exact(QString::fromUtf8("ismétlés"))));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.FocusedWindow(), session.Window(), 5000);
    press("t");
    QTRY_VERIFY_WITH_TIMEOUT(session.HighlightedNow(Layout::ProfileButton), 5000);
    QCOMPARE(session.BoxCount(), 0);
}

void TDesktopTest::scaledScreen_data()
{
    QTest::addColumn<QString>("factor");
    QTest::addColumn<bool>("fitsAsDesigned");
    // 640 x 512 logical pixels: the designed place would put half the window off the screen
    QTest::newRow("2") << "2" << false;
    // 853 x 682 logical pixels: the window fits at its designed place
    QTest::newRow("1.5") << "1.5" << true;
}

void TDesktopTest::scaledScreen()
{
    QFETCH(QString, factor);
    QFETCH(bool, fitsAsDesigned);
    const QRect screen(0, 0, 1280, 1024);
    TDesktop desktop(screen.size());
    QVERIFY2(desktop.Started(), "no X server");
    TPtySimulator scale({"--preset", "vorex"});
    QVERIFY(scale.Started());
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
    desktop.StartConsole({"--port", QString::fromLocal8Bit(scale.Path())}, {}, scaled);
    const qulonglong window = desktop.WaitForWindow(Exact("Skalitor"));
    QVERIFY2(window != 0, "no console window");
    const QRect outer = desktop.FrameGeometry(window);
    const QRect client = desktop.Geometry(window);
    desktop.Screenshot("scale-" + factor, outer);
    qInfo("at %s x: outer %dx%d at %d,%d", qPrintable(factor), outer.width(), outer.height(),
          outer.x(), outer.y());

    const double f = factor.toDouble();
    // a fraction of a device pixel is rounded one way or the other
    const auto near = [](int a, double b) { return std::abs(a - b) <= 2; };
    QVERIFY(near(client.width(), ClientArea.width() * f));
    QVERIFY(near(client.height(), ClientArea.height() * f));
    QVERIFY2(screen.contains(outer), "the window is not wholly on the screen");
    if (fitsAsDesigned) {
        QVERIFY(near(outer.x(), DesignedPlace.x() * f));
        QVERIFY(near(outer.y(), DesignedPlace.y() * f));
    } else {
        // moved the least distance: it touches the edges it would have crossed
        QVERIFY(near(outer.right(), screen.right()));
        QVERIFY(near(outer.bottom(), screen.bottom()));
    }
}

QTEST_GUILESS_MAIN(TDesktopTest)
#include "tst_e2e_desktop.moc"
