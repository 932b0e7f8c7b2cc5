/*
 * Checks two flat button widgets by the pixels they show and the signals they send. Each
 * interactive test builds a form with one button in a shown window, sends it pointer events and
 * compares both the screen and a text log of click, down and up signals. Pixels are read in two
 * ways that give different answers: a screen grab shows what was last drawn, such as the hover or
 * pressed look, while a widget grab makes the button paint itself afresh and so gives the normal
 * look. Hover is driven by hand-made enter and leave events, so a test has to enter before it
 * expects the hover look.
 */
#include "controls/ButtonComps.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Differs from the fills and border colours used in the outline test, so a pixel the button leaves
// undrawn can be recognised as the parent showing through.
const QColor ParentColor(10, 20, 30);

// A shown window with one button on a background of its own colour.
struct TForm {
    QWidget Window;
    // Owned by Window through the Qt parent link, so the form never deletes it itself.
    TFlatButton *Button = nullptr;
    QStringList Log;

    // The default size fixes the coordinates in the expected logs: QTest clicks at the centre of
    // the widget when no point is given, which is 32,10 for 65 by 22 and 24,12 for 50 by 25.
    explicit TForm(bool square, QSize size = QSize(65, 22))
    {
        Window.resize(200, 100);
        Window.setAutoFillBackground(true);
        QPalette p = Window.palette();
        p.setColor(QPalette::Window, ParentColor);
        Window.setPalette(p);
        if (square)
            Button = new TSquareButton(&Window);
        else
            Button = new TSelButton(&Window);
        Button->setGeometry(QRect(QPoint(10, 10), size));
        // The three handlers append to one list as the signals arrive, so the log also proves the
        // order in which click, down and up are sent.
        QObject::connect(Button, &TFlatButton::OnClick, [this](QObject *) { Log += "click"; });
        QObject::connect(Button, &TFlatButton::OnMouseDown,
                         [this](QObject *, TMouseButton b, TShiftState s, int x, int y) {
                             Log += Describe("down", b, s, x, y);
                         });
        QObject::connect(Button, &TFlatButton::OnMouseUp,
                         [this](QObject *, TMouseButton b, TShiftState s, int x, int y) {
                             Log += Describe("up", b, s, x, y);
                         });
        Window.show();
        // Screen() reads real screen content, so the window has to be exposed before a test looks
        // at it.
        QVERIFY(QTest::qWaitForWindowExposed(&Window));
    }

    static QString Describe(const char *what, TMouseButton b, TShiftState s, int x, int y)
    {
        // Indexed by the value of the button enumerator, so the order left, right, middle has to
        // follow the enum.
        const char *names[] = {"L", "R", "M"};
        // The first arg call fills %1 to %3 together and the next two fill the position, giving
        // for example "down L double 32,10".
        return QStringLiteral("%1 %2%3 %4,%5")
            .arg(QLatin1String(what), QLatin1String(names[b]),
                 QLatin1String(s & ssDouble ? " double" : ""))
            .arg(x)
            .arg(y);
    }

    // What the button's area holds on the screen now.
    QImage Screen() const
    {
        // The grab goes through the top window's id, so the button's corner is first mapped into
        // window coordinates, here 10,10. No repaint is asked for, which keeps the hover and
        // pressed looks visible to the tests.
        const QPoint at = Button->mapTo(&Window, QPoint(0, 0));
        return Window.screen()
            ->grabWindow(Window.winId(), at.x(), at.y(), Button->width(), Button->height())
            .toImage();
    }

    void Enter()
    {
        // Sent straight to the button, so the result does not wait for a real pointer to move.
        // sendEvent returns after the handler has run, and the new look can be read at once.
        QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), Button->mapToGlobal(QPointF(3, 3)));
        QCoreApplication::sendEvent(Button, &enter);
    }
    void Leave()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(Button, &leave);
    }
};

// The three looks of a settings button told apart by their fill.
struct TSelColors {
    static constexpr TColor Normal = RGBColor(200, 0, 0);
    static constexpr TColor Over = RGBColor(0, 200, 0);
    static constexpr TColor Down = RGBColor(0, 0, 200);
};

QColor Q(TColor c)
{
    return ToQColor(c);
}

QString LookOf(const QImage &image)
{
    // Pixel 2,2 lies inside a border of up to two pixels and left of a left-aligned caption, which
    // starts 5 pixels in, so it shows plain fill.
    const QColor fill = image.pixelColor(2, 2);
    if (fill == Q(TSelColors::Normal))
        return "normal";
    if (fill == Q(TSelColors::Over))
        return "over";
    if (fill == Q(TSelColors::Down))
        return "down";
    // An unknown fill comes back as its hex name, for example "#00c900" for 0, 201, 0, so a failed
    // comparison tells which colour was found.
    return fill.name();
}

// Gives the button three distinct fills so that LookOf can name its look. The cast is unchecked:
// the form must have been built with square set to false.
TSelButton *Sel(TForm &form)
{
    auto *b = static_cast<TSelButton *>(form.Button);
    b->SetColor(TSelColors::Normal);
    b->SetColorOver(TSelColors::Over);
    b->SetColorDown(TSelColors::Down);
    return b;
}

// The smallest rectangle holding every pixel of the area that differs from the fill.
QRect InkBox(const QImage &image, const QRect &area, const QColor &fill)
{
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. An area
    // without ink therefore returns an empty box.
    QRect box;
    // QRect's bottom and right are the last row and column inside it, hence the inclusive bounds:
    // 3,3 with size 59 by 16 covers columns 3 to 61 and rows 3 to 18.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != fill)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TButtonCompsTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void squareButtonStrips_data();
    void squareButtonStrips();
    void selButtonOutlines_data();
    void selButtonOutlines();
    void captionOffset_data();
    void captionOffset();
    void clickSequence();
    void clickHandlerRedrawIsCovered();
    void releaseOutside();
    void backInsideBeforeRelease();
    void doubleClickGivesOneClick();
    void rightButton_data();
    void rightButton();
    void disabledButton();
    void systemPaintDrawsNormal();
    void setterRedrawsNormal();
    void squareLooksByBorder();
    void parentChangeSetsCaption();
};

// Pins the values both buttons have straight after construction, with no parent and without being
// shown.
void TButtonCompsTest::defaults()
{
    TSelButton sel;
    QCOMPARE(sel.size(), QSize(105, 20));
    QCOMPARE(sel.Caption(), QByteArray());
    QCOMPARE(sel.Color(), clBtnFace);
    QCOMPARE(sel.ColorBorder(), clGray);
    QVERIFY(sel.Enabled());
    QCOMPARE(sel.ColorOverCaption(), clBlack);
    QCOMPARE(sel.ColorOver(), RGBColor(132, 185, 164));
    QCOMPARE(sel.ColorDown(), RGBColor(132, 185, 164));
    QCOMPARE(sel.Alignment(), taLeftJustify);
    QCOMPARE(sel.BorderWidth(), 1);
    // With this policy a click on the button leaves the keyboard focus where it was.
    QCOMPARE(sel.focusPolicy(), Qt::NoFocus);
    QCOMPARE(sel.font().pointSize(), 8);
    QCOMPARE(sel.font().family(), QStringLiteral("Arial"));
    QCOMPARE(sel.FontColor(), clBlack);

    TSquareButton square;
    QCOMPARE(square.size(), QSize(113, 17));
    QCOMPARE(square.Color(), clBtnFace);
    QCOMPARE(square.ColorBorder(), clBlack);
    QCOMPARE(square.ColorOverCaption(), RGBColor(0, 128, 192));
    QCOMPARE(square.ColorOverBorder(), clBlack);
    QCOMPARE(square.DownBorderColor(), clWhite);
    QCOMPARE(square.BorderWidth(), 2);
    QCOMPARE(square.focusPolicy(), Qt::NoFocus);
    QVERIFY(!square.testAttribute(Qt::WA_NativeWindow));
}

void TButtonCompsTest::squareButtonStrips_data()
{
    QTest::addColumn<int>("borderWidth");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TButtonCompsTest::squareButtonStrips()
{
    QFETCH(int, borderWidth);
    TForm form(true, QSize(50, 25));
    form.Button->SetColor(clSkyBlue);
    form.Button->SetBorderWidth(borderWidth);
    const QImage image = form.Button->grab().toImage();
    QCOMPARE(image.size(), QSize(50, 25));
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 50; ++x) {
            // The border is an L along the left and bottom edges. With width 2 on 50 by 25 it
            // takes columns 0 and 1 and rows 23 and 24; with width 0 neither condition can hold
            // and the whole area is fill. The button has no caption here, since any glyph pixel
            // would count as a fault.
            const bool strip = y >= 25 - borderWidth || x < borderWidth;
            const QColor expected = strip ? QColor(0, 0, 0) : QColor(166, 202, 240);
            QVERIFY2(image.pixelColor(x, y) == expected,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TButtonCompsTest::selButtonOutlines_data()
{
    QTest::addColumn<int>("borderWidth");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

void TButtonCompsTest::selButtonOutlines()
{
    QFETCH(int, borderWidth);
    TForm form(false);
    Sel(form);
    form.Button->SetBorderWidth(borderWidth);
    form.Button->SetColorBorder(clGray);
    // Grabs the window's area under the button instead of the button alone, so that the parent's
    // background appears where the button does not draw.
    const QImage image = form.Window.grab(form.Button->geometry()).toImage();
    const int w = 65;
    const int h = 22;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Distance to the nearest edge, 0 on the outermost ring: pixel 1,5 gives min(1, 5, 63,
            // 16) = 1. Rings below the border width are border. With width 0 the outermost ring
            // still is not filled but shows the parent, and the fill starts at ring 1.
            const int ring = std::min({x, y, w - 1 - x, h - 1 - y});
            QColor expected = Q(TSelColors::Normal);
            if (ring < borderWidth)
                expected = QColor(128, 128, 128);
            else if (ring == 0)
                expected = ParentColor;
            QVERIFY2(image.pixelColor(x, y) == expected,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TButtonCompsTest::captionOffset_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QPoint>("shift");

    // The shift is how far the caption moves between the normal and the pressed look. A
    // right-aligned caption moves left and down, the other settings buttons' captions right and
    // down, and a command button's caption stays put.
    QTest::newRow("sel left") << false << int(taLeftJustify) << QPoint(1, 1);
    QTest::newRow("sel right") << false << int(taRightJustify) << QPoint(-1, 1);
    QTest::newRow("sel centre") << false << int(taCenter) << QPoint(1, 1);
    QTest::newRow("square left") << true << int(taLeftJustify) << QPoint(0, 0);
    QTest::newRow("square right") << true << int(taRightJustify) << QPoint(0, 0);
}

void TButtonCompsTest::captionOffset()
{
    QFETCH(bool, square);
    QFETCH(int, alignment);
    QFETCH(QPoint, shift);
    TForm form(square, QSize(65, 22));
    const TColor fill = RGBColor(220, 220, 220);
    form.Button->SetColor(fill);
    // All looks get the same fill, so that InkBox finds glyphs only and not a change of
    // background. The hover and pressed fills are set through the settings button's own type.
    if (!square) {
        static_cast<TSelButton *>(form.Button)->SetColorOver(fill);
        static_cast<TSelButton *>(form.Button)->SetColorDown(fill);
    }
    form.Button->SetColorOverCaption(clBlack);
    form.Button->SetCaption("Ab");
    form.Button->SetAlignment(TAlignment(alignment));
    // Leaves out three pixels on each side, which keeps the borders from being counted as ink.
    const QRect inner(3, 3, 65 - 6, 22 - 6);
    const QRect normal = InkBox(form.Button->grab().toImage(), inner, Q(fill));
    form.Enter();
    const QRect over = InkBox(form.Screen(), inner, Q(fill));
    QTest::mousePress(form.Button, Qt::LeftButton);
    const QRect down = InkBox(form.Screen(), inner, Q(fill));
    // Without this check a caption that was never drawn could pass the rows with a zero shift,
    // because empty boxes would compare equal.
    QVERIFY(!normal.isEmpty());
    QCOMPARE(over, normal);
    QCOMPARE(down, normal.translated(shift));

    // The caption's place by alignment in the normal look: 5 from the left or 6 from the
    // right edge for a settings button, 6 and 7 for a command button; the glyphs' side
    // bearings move the ink by at most two pixels inside that.
    const int w = 65;
    if (alignment == taLeftJustify) {
        const int left = square ? 6 : 5;
        QVERIFY2(normal.left() >= left && normal.left() <= left + 2,
                 qPrintable(QString::number(normal.left())));
    }
    if (alignment == taRightJustify) {
        // The last column ink may reach is 65 - 1 - 6 = 58 for a settings button and 57 for a
        // command button, so 56 to 58 and 55 to 57 are accepted.
        const int right = w - 1 - (square ? 7 : 6);
        QVERIFY2(normal.right() <= right && normal.right() >= right - 2,
                 qPrintable(QString::number(normal.right())));
    }
}

// Walks one plain click through all looks. The press and release points differ so that the log
// shows each signal carrying its own position, and the click has to come between down and up.
void TButtonCompsTest::clickSequence()
{
    TForm form(false);
    Sel(form);
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    form.Enter();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
    QTest::mousePress(form.Button, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("down"));
    QTest::mouseRelease(form.Button, Qt::LeftButton, Qt::NoModifier, QPoint(9, 10));
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
    QCOMPARE(form.Log, QStringList({"down L 7,8", "click", "up L 9,10"}));
    form.Leave();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
}

void TButtonCompsTest::clickHandlerRedrawIsCovered()
{
    TForm form(false);
    TSelButton *b = Sel(form);
    QString lookInHandler;
    // At the time of the click signal the button already shows its normal look again. The hover
    // look is drawn after the handler returns, so it covers whatever the handler caused to be
    // redrawn.
    connect(b, &TFlatButton::OnClick, this, [&](QObject *) {
        lookInHandler = LookOf(form.Screen());
        // One step away from the usual hover green, so finding 201 on the screen afterwards proves
        // that the last drawing used the colour set in the handler.
        b->SetColorOver(RGBColor(0, 201, 0));
    });
    QSignalSpy ups(b, &TFlatButton::OnMouseUp);
    form.Enter();
    QTest::mouseClick(form.Button, Qt::LeftButton);
    QCOMPARE(lookInHandler, QStringLiteral("normal"));
    QCOMPARE(ups.count(), 1);
    QCOMPARE(form.Screen().pixelColor(2, 2), QColor(0, 201, 0));
}

// A release at 100,50, beyond the 65 by 22 button, still sends the up signal but no click, and the
// look stays normal.
void TButtonCompsTest::releaseOutside()
{
    TForm form(false);
    Sel(form);
    form.Enter();
    QTest::mousePress(form.Button, Qt::LeftButton);
    form.Leave();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    QTest::mouseRelease(form.Button, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    QCOMPARE(form.Log, QStringList({"down L 32,10", "up L 100,50"}));
}

void TButtonCompsTest::backInsideBeforeRelease()
{
    TForm form(false);
    Sel(form);
    form.Enter();
    QTest::mousePress(form.Button, Qt::LeftButton);
    form.Leave();
    // Coming back with the button still held shows the hover look, not the pressed one, yet the
    // release still counts as a click.
    form.Enter();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
    QTest::mouseRelease(form.Button, Qt::LeftButton);
    QCOMPARE(form.Log, QStringList({"down L 32,10", "click", "up L 32,10"}));
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
}

void TButtonCompsTest::doubleClickGivesOneClick()
{
    TForm form(false);
    Sel(form);
    form.Enter();
    QTest::mousePress(form.Button, Qt::LeftButton);
    QTest::mouseRelease(form.Button, Qt::LeftButton);
    // Stands for the second press and is logged as a down marked double. It shows the pressed
    // look, but the release after it sends no second click.
    QTest::mouseDClick(form.Button, Qt::LeftButton);
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("down"));
    QTest::mouseRelease(form.Button, Qt::LeftButton);
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
    QCOMPARE(form.Log, QStringList({"down L 32,10", "click", "up L 32,10", "down L double 32,10",
                                    "up L 32,10"}));
}

void TButtonCompsTest::rightButton_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<QStringList>("log");
    // A settings button reports the release of the right and middle buttons but neither a press
    // nor a click; a command button reports nothing for them.
    QTest::newRow("settings button") << false << QStringList({"up R 32,10", "up M 32,10"});
    QTest::newRow("command button") << true << QStringList();
}

void TButtonCompsTest::rightButton()
{
    QFETCH(bool, square);
    QFETCH(QStringList, log);
    TForm form(square);
    form.Button->SetColor(RGBColor(200, 0, 0));
    form.Enter();
    const QImage over = form.Screen();
    QTest::mousePress(form.Button, Qt::RightButton);
    QTest::mouseRelease(form.Button, Qt::RightButton);
    QTest::mousePress(form.Button, Qt::MiddleButton);
    QTest::mouseRelease(form.Button, Qt::MiddleButton);
    QCOMPARE(form.Log, log);
    // Compares the whole picture with the one taken before, so these presses must not change the
    // look at all.
    QCOMPARE(form.Screen(), over);
}

void TButtonCompsTest::disabledButton()
{
    TForm form(false);
    TSelButton *b = Sel(form);
    b->SetEnabled(false);
    // SetEnabled keeps a state of its own and leaves the QWidget enabled. Qt therefore goes on
    // delivering mouse events, and it is the button that has to ignore them.
    QVERIFY(b->isEnabled());
    form.Enter();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    QTest::mousePress(b, Qt::LeftButton);
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    QTest::mouseRelease(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::RightButton);
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    QVERIFY(form.Log.isEmpty());
}

void TButtonCompsTest::systemPaintDrawsNormal()
{
    TForm form(false);
    Sel(form);
    form.Enter();
    QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
    // An ordinary paint draws the normal look even while the pointer is over the button. The other
    // tests rely on this when they use grab() for the normal look.
    QCOMPARE(LookOf(form.Button->grab().toImage()), QStringLiteral("normal"));
    form.Button->update();
    QCoreApplication::processEvents();
    // Polls, because the repaint asked for by update() may reach the screen a little later than
    // the event loop run above.
    QTRY_COMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
}

void TButtonCompsTest::setterRedrawsNormal()
{
    TForm form(false);
    TSelButton *b = Sel(form);
    using TSetter = std::function<void()>;
    // Each setter is given the value the button already has, so the test shows that the redraw
    // happens even when nothing changes.
    const QList<TSetter> setters = {
        [b] { b->SetCaption(b->Caption()); },         [b] { b->SetColor(b->Color()); },
        [b] { b->SetColorBorder(b->ColorBorder()); }, [b] { b->SetAlignment(b->Alignment()); },
        [b] { b->SetBorderWidth(b->BorderWidth()); },
    };
    for (const TSetter &set : setters) {
        // The previous setter left the normal look, so the hover look has to be brought back
        // before each round.
        form.Enter();
        QCOMPARE(LookOf(form.Screen()), QStringLiteral("over"));
        set();
        QCOMPARE(LookOf(form.Screen()), QStringLiteral("normal"));
    }
}

void TButtonCompsTest::squareLooksByBorder()
{
    TForm form(true, QSize(50, 25));
    auto *b = static_cast<TSquareButton *>(form.Button);
    b->SetColor(clSkyBlue);
    b->SetColorOverBorder(RGBColor(0, 200, 0));
    // The bottom left corner belongs to the border strips, while 25,2 lies in the fill. A command
    // button shows its state by the border colour alone: black, then green, then white when
    // pressed, on an unchanged fill.
    const auto border = [&form] { return form.Screen().pixelColor(0, 24); };
    const auto fill = [&form] { return form.Screen().pixelColor(25, 2); };
    QCOMPARE(border(), QColor(0, 0, 0));
    form.Enter();
    QCOMPARE(border(), QColor(0, 200, 0));
    QCOMPARE(fill(), QColor(166, 202, 240));
    QTest::mousePress(b, Qt::LeftButton);
    QCOMPARE(border(), QColor(255, 255, 255));
    QCOMPARE(fill(), QColor(166, 202, 240));
    QTest::mouseRelease(b, Qt::LeftButton);
    QCOMPARE(border(), QColor(0, 200, 0));
    QCOMPARE(form.Log, QStringList({"down L 24,12", "click", "up L 24,12"}));
}

void TButtonCompsTest::parentChangeSetsCaption()
{
    // Declared before the buttons so that it is destroyed after them. Each button then leaves its
    // parent before the window deletes its remaining children, and nothing is deleted twice.
    QWidget window;
    auto named = std::make_unique<TSelButton>();
    named->setObjectName(QStringLiteral("BPort"));
    QCOMPARE(named->Caption(), QByteArray());
    // Getting a parent copies the object name into the caption, so a caption of one's own has to
    // be set after the parent, as with "9600" below.
    named->setParent(&window);
    QCOMPARE(named->Caption(), QByteArray("BPort"));
    named->SetCaption("9600");
    QCOMPARE(named->Caption(), QByteArray("9600"));

    auto unnamed = std::make_unique<TSquareButton>();
    unnamed->SetCaption("CLS");
    // A button without an object name gets an empty caption, and the text set earlier is lost.
    unnamed->setParent(&window);
    QCOMPARE(unnamed->Caption(), QByteArray());
}

// Creates the QApplication that widgets need before it runs the test slots.
QTEST_MAIN(TButtonCompsTest)
#include "tst_buttoncomps.moc"
