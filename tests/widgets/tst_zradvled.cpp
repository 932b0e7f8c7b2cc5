#include "controls/ZRAdvLed.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor ParentColor(10, 20, 30);

// Counts the paints a widget receives.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

struct TForm {
    QWidget Window;
    TZRAdvLed *Led;
    TPaintCounter Counter;

    TForm()
    {
        Window.resize(60, 40);
        Window.setAutoFillBackground(true);
        SetParentColor(ParentColor);
        Led = new TZRAdvLed(&Window);
        Led->move(20, 10);
        Led->installEventFilter(&Counter);
        Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
        QCoreApplication::processEvents();
    }

    void SetParentColor(const QColor &c)
    {
        QPalette p = Window.palette();
        p.setColor(QPalette::Window, c);
        Window.setPalette(p);
    }

    // The lamp's pixels as they are on the screen now.
    QImage Screen() const
    {
        return Window.screen()->grabWindow(Window.winId(), 20, 10, 13, 13).toImage();
    }
};

// The picture as drawn: olive becomes the background, silver the lamp colour.
QImage Drawn(const QImage &picture, const QColor &lamp, const QColor &background)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QColor c = out.pixelColor(x, y);
            if (c == QColor(192, 192, 192))
                out.setPixelColor(x, y, lamp);
            else if (c == QColor(128, 128, 0))
                out.setPixelColor(x, y, background);
        }
    return out;
}

// The horizontal bar in its four styles, rows 3 to 9; all other rows are background.
const char *const BarRows[4][7] = {
    {"ggggggggggggg", "gSgSgSgSgSgSg", "ggWWSgSgSgSgg", "gSWSgSgSgSgSg", "ggSgSgSgSgSgg",
     "gSgSgSgSgSgSg", "ggggggggggggg"},
    {"WWWWWWWWWWWWW", "WSgSgSgSgSgSg", "WgWWSgSgSgSgg", "WSWSgSgSgSgSg", "WgSgSgSgSgSgg",
     "WSgSgSgSgSgSg", "ggggggggggggg"},
    {"ggggggggggggg", "gSgSgSgSgSgSW", "ggSgSgSgSgSgW", "gSgSgSgSgSWSW", "ggSgSgSgSWWgW",
     "gSgSgSgSgSgSW", "WWWWWWWWWWWWW"},
    {"ggggggggggggg", "gSgSgSgSgSgSg", "ggSgSgSgSgSgg", "gSgSgSgSgSgSg", "ggSgSgSgSgSgg",
     "gSgSgSgSgSgSg", "ggggggggggggg"},
};

QColor Expected(int style, int x, int y, const QColor &lamp)
{
    if (y < 3 || y > 9)
        return ParentColor;
    switch (BarRows[style][y - 3][x]) {
    case 'S':
        return lamp;
    case 'g':
        return QColor(128, 128, 128);
    default:
        return QColor(255, 255, 255);
    }
}

bool IsOlive(const QImage &p, int x, int y)
{
    return x < 0 || y < 0 || x >= LedSize || y >= LedSize ||
           p.pixelColor(x, y) == QColor(128, 128, 0);
}

// A pixel of the shape next to the background: part of the outline.
bool OnOutline(const QImage &p, int x, int y)
{
    return !IsOlive(p, x, y) && (IsOlive(p, x - 1, y) || IsOlive(p, x + 1, y) ||
                                 IsOlive(p, x, y - 1) || IsOlive(p, x, y + 1));
}

} // namespace

class TZRAdvLedTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void barPictures_data();
    void barPictures();
    void switchingCountsRealChanges();
    void eventComesBeforeRepaint();
    void colourWritesRepaint();
    void styleInvariant_data();
    void styleInvariant();
    void loadedKeepsSize();
    void parentColourChange();
    void everyPictureKeepsTheRules();
};

void TZRAdvLedTest::defaults()
{
    TZRAdvLed led;
    QCOMPARE(led.geometry(), QRect(0, 0, 13, 13));
    QCOMPARE(led.BorderStyle(), brRaised);
    QCOMPARE(led.ColorOff(), clGreen);
    QCOMPARE(led.ColorOn(), clLime);
    QVERIFY(led.Ctl3D());
    QVERIFY(!led.LedOn());
    QCOMPARE(led.LedType(), ltRound);
    QCOMPARE(led.NumSwitch(), 0);
    QVERIFY(led.testAttribute(Qt::WA_OpaquePaintEvent));
    QCOMPARE(led.focusPolicy(), Qt::NoFocus);
    // The raised circle is shown.
    QCOMPARE(led.grab().toImage(),
             Drawn(LedPicture(ltRound, lsRaised), QColor(0, 128, 0), led.BackgroundColor()));
}

void TZRAdvLedTest::barPictures_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("on");
    const char *names[] = {"default", "raised", "lowered", "flat"};
    for (int style = 0; style < 4; ++style) {
        QTest::addRow("%s off", names[style]) << style << false;
        QTest::addRow("%s on", names[style]) << style << true;
    }
}

void TZRAdvLedTest::barPictures()
{
    QFETCH(int, style);
    QFETCH(bool, on);
    TForm form;
    TZRAdvLed *led = form.Led;
    led->SetLedType(ltRectangleHrz);
    const TBorder borders[] = {brDefault, brRaised, brLowered, brDefault};
    led->SetBorderStyle(borders[style]);
    led->SetCtl3D(style != lsFlat);
    led->SetLedOn(on);
    const QColor lamp = on ? QColor(0, 255, 0) : QColor(0, 128, 0);
    for (const QImage &image : {led->grab().toImage(), form.Screen()}) {
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                QVERIFY2(image.pixelColor(x, y) == Expected(style, x, y, lamp),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
}

void TZRAdvLedTest::switchingCountsRealChanges()
{
    TForm form;
    QSignalSpy spy(form.Led, &TZRAdvLed::OnLedStateChanged);
    const int paints = form.Counter.Paints;
    form.Led->SetLedOn(false);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(form.Led->NumSwitch(), 0);
    QCOMPARE(form.Counter.Paints, paints);

    form.Led->SetLedOn(true);
    form.Led->SetLedOn(true);
    form.Led->SetLedOn(false);
    form.Led->SetLedOn(true);
    QCOMPARE(spy.count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(spy[i][0].value<QObject *>(), form.Led);
        QCOMPARE(spy[i][1].toBool(), i != 1);
        QCOMPARE(spy[i][2].toInt(), i + 1);
    }
    QCOMPARE(form.Led->NumSwitch(), 3);
    QCOMPARE(form.Counter.Paints, paints + 3);
}

void TZRAdvLedTest::eventComesBeforeRepaint()
{
    TForm form;
    form.Led->SetLedType(ltSquare);
    QColor seen;
    connect(form.Led, &TZRAdvLed::OnLedStateChanged, this,
            [&] { seen = form.Screen().pixelColor(2, 1); });
    form.Led->SetLedOn(true);
    QCOMPARE(seen, QColor(0, 128, 0));
    QCOMPARE(form.Screen().pixelColor(2, 1), QColor(0, 255, 0));
}

void TZRAdvLedTest::colourWritesRepaint()
{
    TForm form;
    form.Led->SetLedType(ltSquare);
    const QImage before = form.Screen();
    int paints = form.Counter.Paints;
    form.Led->SetColorOn(clRed);
    QCOMPARE(form.Counter.Paints, ++paints);
    QCOMPARE(form.Screen(), before);
    form.Led->SetColorOn(clRed);
    QCOMPARE(form.Counter.Paints, ++paints);
    form.Led->SetColor(0, clGreen);
    QCOMPARE(form.Counter.Paints, ++paints);
    form.Led->SetLedOn(true);
    QCOMPARE(form.Screen().pixelColor(2, 1), QColor(255, 0, 0));
    form.Led->SetColorOff(clMaroon);
    QCOMPARE(form.Led->ColorOff(), clMaroon);
}

void TZRAdvLedTest::styleInvariant_data()
{
    QTest::addColumn<bool>("ctl3d");
    QTest::addColumn<int>("border");
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("expectedBorder");
    QTest::addColumn<bool>("expectedCtl3d");
    QTest::addColumn<int>("picture");

    QTest::newRow("lowered makes 3-D")
        << false << int(brDefault) << "lowered" << int(brLowered) << true << int(lsLowered);
    QTest::newRow("flat drops raised")
        << true << int(brRaised) << "flat" << int(brDefault) << false << int(lsFlat);
    QTest::newRow("default with 3-D")
        << true << int(brRaised) << "default" << int(brDefault) << true << int(lsDefault);
    QTest::newRow("3-D again") << false << int(brDefault) << "3d" << int(brDefault) << true
                               << int(lsDefault);
}

void TZRAdvLedTest::styleInvariant()
{
    QFETCH(bool, ctl3d);
    QFETCH(int, border);
    QFETCH(QString, write);
    QFETCH(int, expectedBorder);
    QFETCH(bool, expectedCtl3d);
    QFETCH(int, picture);
    TForm form;
    TZRAdvLed *led = form.Led;
    led->SetLedType(ltTriangleUp);
    led->SetBorderStyle(TBorder(border));
    led->SetCtl3D(ctl3d);
    if (write == "lowered")
        led->SetBorderStyle(brLowered);
    else if (write == "flat")
        led->SetCtl3D(false);
    else if (write == "default")
        led->SetBorderStyle(brDefault);
    else
        led->SetCtl3D(true);
    QCOMPARE(led->BorderStyle(), TBorder(expectedBorder));
    QCOMPARE(led->Ctl3D(), expectedCtl3d);
    QCOMPARE(form.Screen(),
             Drawn(LedPicture(ltTriangleUp, TLedStyle(picture)), QColor(0, 128, 0), ParentColor));
}

void TZRAdvLedTest::loadedKeepsSize()
{
    TZRAdvLed led;
    led.setGeometry(5, 6, 30, 20);
    led.Loaded();
    QCOMPARE(led.geometry(), QRect(5, 6, 13, 13));
}

void TZRAdvLedTest::parentColourChange()
{
    TForm form;
    form.Led->SetLedType(ltRectangleHrz);
    form.Led->SetLedOn(true);
    form.SetParentColor(QColor(200, 100, 50));
    const QImage image = form.Screen();
    QCOMPARE(image.pixelColor(0, 0), QColor(200, 100, 50));
    QCOMPARE(image.pixelColor(6, 12), QColor(200, 100, 50));
    QCOMPARE(image.pixelColor(1, 4), QColor(0, 255, 0));

    QWidget other;
    QPalette p = other.palette();
    p.setColor(QPalette::Window, QColor(1, 2, 3));
    other.setPalette(p);
    form.Led->setParent(&other);
    QCOMPARE(form.Led->BackgroundColor(), QColor(1, 2, 3));
}

void TZRAdvLedTest::everyPictureKeepsTheRules()
{
    const QList<QColor> roles = {QColor(128, 128, 0), QColor(192, 192, 192), QColor(128, 128, 128),
                                 QColor(255, 255, 255)};
    for (int type = 0; type < 16; ++type) {
        const QImage flat = LedPicture(TLedType(type), lsFlat);
        for (int style = lsDefault; style <= lsFlat; ++style) {
            const QImage p = LedPicture(TLedType(type), TLedStyle(style));
            const QString where = QStringLiteral("shape %1 style %2").arg(type).arg(style);
            QCOMPARE(p.size(), QSize(13, 13));
            int silver = 0;
            int highlight = 0;
            QPoint highlightSum;
            for (int y = 0; y < 13; ++y) {
                for (int x = 0; x < 13; ++x) {
                    const QColor c = p.pixelColor(x, y);
                    QVERIFY2(roles.contains(c), qPrintable(where));
                    // Same shape in every style.
                    QVERIFY2(IsOlive(p, x, y) == IsOlive(flat, x, y), qPrintable(where));
                    if (c == roles[1]) {
                        ++silver;
                        QVERIFY2((x + y) % 2 == 1, qPrintable(where));
                    }
                    const bool white = c == roles[3];
                    if (white && !OnOutline(p, x, y)) {
                        ++highlight;
                        highlightSum += QPoint(x, y);
                    }
                    // The styles differ from the flat picture only by white pixels.
                    if (c != flat.pixelColor(x, y))
                        QVERIFY2(white, qPrintable(where));
                    if (style == lsFlat || style == lsDefault)
                        QVERIFY2(!(white && OnOutline(p, x, y)), qPrintable(where));
                }
            }
            QVERIFY2(silver > 0, qPrintable(where));
            if (style == lsFlat) {
                QCOMPARE(highlight, 0);
                continue;
            }
            QVERIFY2(highlight >= 2 && highlight <= 10, qPrintable(where));
            // Upper left, or lower right when lowered, of the lamp's middle.
            const bool lowered = style == lsLowered;
            const int diagonal = highlightSum.x() + highlightSum.y() - highlight * 12;
            QVERIFY2(lowered ? diagonal > 0 : diagonal < 0, qPrintable(where));
        }
    }
}

QTEST_MAIN(TZRAdvLedTest)
#include "tst_zradvled.moc"
