// Renders every control in every look, and the main window, to PNG files under
// $KS_BUILD_DIR/screens/gallery@<scale>x/ to be looked at by eye, and checks the pixels that
// matter. The suite runs it on screens of scale 1, 1.25, 1.5 and 2 (QT_SCALE_FACTOR): every
// picture has the screen's device pixels.
#include "ModalDriver.h"
#include "PicturePixels.h"
#include "window/MainForm.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "support/ConsoleFixture.h"
#include "support/ScreensDir.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

QString GalleryDir()
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    return ScreensDir() + "/gallery@" + scale + "x";
}

QString GalleryPath(const QString &name)
{
    return GalleryDir() + "/" + name + ".png";
}

void Enter(QWidget *w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
    QCoreApplication::sendEvent(w, &enter);
}

void Leave(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

// What the window shows on the screen now, at the widget's place, in device pixels.
QImage Screen(QWidget *w)
{
    QWidget *top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage();
}

// The normal, mouse-over and pressed looks of a button.
QList<QImage> Looks(TFlatButton *b)
{
    const QImage normal = Screen(b);
    Enter(b);
    const QImage over = Screen(b);
    QTest::mousePress(b, Qt::LeftButton);
    const QImage down = Screen(b);
    QTest::mouseRelease(b, Qt::LeftButton);
    Leave(b);
    return {normal, over, down};
}

// The looks side by side.
QImage Sheet(const QList<QImage> &looks)
{
    const int gap = 4;
    const QSize look = looks.front().size();
    QImage sheet((look.width() + gap) * int(looks.size()) - gap, look.height(),
                 QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < looks.size(); ++i)
        p.drawImage(i * (look.width() + gap), 0, looks[i]);
    return sheet;
}

// Pixels of the lamp colour side by side or one above the other: the lamp's half-tone is a
// checkerboard of single device pixels, so there are none.
int LampColourPairs(const QImage &image, const QRect &lamp, const QColor &colour)
{
    const QRect device = Picture::DeviceArea(image, lamp);
    const auto isLamp = [&](int x, int y) {
        return device.contains(x, y) && (image.pixel(x, y) & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF);
    };
    int pairs = 0;
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            pairs += isLamp(x, y) && (isLamp(x + 1, y) || isLamp(x, y + 1));
    return pairs;
}

// Dark pixels of a label's text drawn in full: the same label, font and text, with room.
int FullTextDarkPixels(const QLabel &label)
{
    QWidget host;
    host.setPalette(label.palette());
    host.setFont(label.font());
    QLabel free(label.text(), &host);
    free.setAlignment(label.alignment());
    free.adjustSize();
    free.move(8, 8);
    host.resize(free.width() + 16, free.height() + 16);
    return Picture::Dark(host.grab().toImage(), host.rect());
}

} // namespace

class TGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(GalleryDir())); }
    void buttons();
    void leds();
    void editField();
    void mainWindow();
};

void TGalleryTest::buttons()
{
    // The hover look is only on the screen (a repaint draws the normal look), so the looks are
    // grabbed from the screen; the offscreen platform grabs a scaled window only within its
    // first width / scale by height / scale pixels, so the buttons keep to that corner.
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    auto *sel = new TSelButton(&window);
    sel->setGeometry(0, 10, 65, 22);
    auto *centred = new TSelButton(&window);
    centred->setGeometry(70, 10, 65, 22);
    auto *square = new TSquareButton(&window);
    square->setGeometry(0, 40, 50, 25);
    auto *mode = new TSquareButton(&window);
    mode->setGeometry(70, 40, 50, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The main window's settings-button look, and a centred caption.
    for (TSelButton *b : {sel, centred}) {
        b->SetColorOver(RGBColor(0, 128, 192));
        b->SetColorOverCaption(clNavy);
        b->SetColorDown(clBtnFace);
        b->SetFontColor(clWindowText);
        b->SetCaption("4800");
    }
    centred->SetAlignment(taCenter);
    // The command-button look, plain and with a mode in force.
    for (TSquareButton *b : {square, mode}) {
        b->SetColorOverCaption(RGBColor(0, 128, 192));
        b->SetCaption(Cp1250("Ismétlés"));
    }
    mode->SetColor(clSkyBlue);

    const QList<QPair<QString, TFlatButton *>> shots = {{"selbutton", sel},
                                                        {"selbutton-centred", centred},
                                                        {"squarebutton", square},
                                                        {"squarebutton-mode", mode}};
    for (const auto &[name, button] : shots) {
        const QList<QImage> looks = Looks(button);
        QVERIFY(Sheet(looks).save(GalleryPath(name)));
        QVERIFY(looks[0] != looks[1]);
        // the caption is drawn in the normal look, and the face keeps its colour around it
        const QRect inside = button->rect().adjusted(3, 3, -3, -3);
        QVERIFY2(Picture::Dark(looks[0], inside) > 10, qPrintable(name));
        const QColor face = ToQColor(button->Color());
        QVERIFY2(Picture::Count(looks[0], inside, face) > inside.width() * inside.height() / 2,
                 qPrintable(name));
    }
    // hovering a settings button fills its face with the hover colour
    const QList<QImage> selLooks = Looks(sel);
    QVERIFY(Picture::Count(selLooks[1], sel->rect().adjusted(3, 3, -3, -3), QColor(0, 128, 192)) >
            200);
}

void TGalleryTest::leds()
{
    // Rows: the 16 shapes; columns: default, raised, lowered, flat, each off then on.
    QWidget window;
    window.resize(8 * 16 + 4, 16 * 16 + 4);
    window.setAutoFillBackground(true);
    const TBorder borders[] = {brDefault, brRaised, brLowered, brDefault};
    QList<TZRAdvLed *> lamps;
    for (int type = 0; type < 16; ++type) {
        for (int column = 0; column < 8; ++column) {
            auto *led = new TZRAdvLed(&window);
            led->move(4 + column * 16, 4 + type * 16);
            led->SetLedType(TLedType(type));
            led->SetBorderStyle(borders[column / 2]);
            led->SetCtl3D(column / 2 != lsFlat);
            led->SetLedOn(column % 2 == 1);
            lamps.append(led);
        }
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage picture = window.grab().toImage();
    QVERIFY(picture.save(GalleryPath("leds")));

    const QColor background = window.palette().color(QPalette::Window);
    for (const TZRAdvLed *led : std::as_const(lamps)) {
        const QString which =
            QStringLiteral("shape %1 at %2,%3").arg(led->LedType()).arg(led->x()).arg(led->y());
        const QColor colour = ToQColor(led->LedOn() ? led->ColorOn() : led->ColorOff());
        // the lamp shows its colour, as an even half-tone
        QVERIFY2(Picture::Count(picture, led->geometry(), colour) > 0, qPrintable(which));
        QCOMPARE(LampColourPairs(picture, led->geometry(), colour), 0);
    }
    // the main window's bar: rows 0 to 2 are background, rows 3 to 9 the bar
    const TZRAdvLed *bar = lamps[ltRectangleHrz * 8 + 3];
    QVERIFY(Picture::Only(picture, QRect(bar->x(), bar->y(), 13, 3), background));
    QVERIFY(Picture::Count(picture, QRect(bar->x(), bar->y() + 3, 13, 7), ToQColor(clLime)) > 20);
    QVERIFY(Picture::Only(picture, QRect(bar->x(), bar->y() + 10, 13, 3), background));
}

void TGalleryTest::editField()
{
    QWidget window;
    window.resize(260, 80);
    window.setAutoFillBackground(true);
    auto *tx = new TCrossEdit(&window);
    tx->setGeometry(24, 10, 207, 13);
    tx->SetEditType(etString);
    tx->SetAutoFocus(false);
    tx->SetText("XA/B?#013#010");
    auto *number = new TCrossEdit(&window);
    number->setGeometry(24, 30, 60, 13);
    number->SetNoFocusAlignment(taRightJustify);
    number->SetEditType(etInteger);
    number->setText(QStringLiteral("1234"));
    auto *after = new QPushButton(QStringLiteral("OK"), &window);
    after->setGeometry(24, 50, 60, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The ground of a field: most of its pixels, text aside.
    const auto ground = [](const QImage &picture, const TCrossEdit *field, TColor colour) {
        const QRect area = field->geometry();
        return Picture::Count(picture, area, ToQColor(colour)) > area.width() * area.height() / 2;
    };
    const auto shot = [&window](const QString &name) {
        const QImage picture = window.grab().toImage();
        return picture.save(GalleryPath(name)) ? picture : QImage();
    };

    after->setFocus();
    const QImage rest = shot("crossedit-rest");
    QVERIFY(!rest.isNull());
    QVERIFY(ground(rest, tx, clSilver));
    QVERIFY(ground(rest, number, clSilver));
    QVERIFY(Picture::Dark(rest, tx->geometry()) > 30);
    QVERIFY(Picture::Dark(rest, number->geometry()) > 10);
    // the number stands at the right end of its field while it has no focus
    const QRect numberLeft(number->x(), number->y(), number->width() / 3, number->height());
    QCOMPARE(Picture::Dark(rest, numberLeft), 0);

    tx->setFocus();
    const QImage transmit = shot("crossedit-transmit-focused");
    // white, and the text selected on entry
    QVERIFY(ground(transmit, tx, clWhite));
    QVERIFY(Picture::Count(transmit, tx->geometry(), tx->palette().color(QPalette::Highlight)) >
            100);

    number->setFocus();
    number->setText(QString());
    const QImage emptied = shot("crossedit-number-focused");
    QVERIFY(ground(emptied, number, clWhite));
    QVERIFY(ground(emptied, tx, clSilver));

    after->setFocus();
    QVERIFY(number->Invalid());
    const QImage invalid = shot("crossedit-number-invalid");
    QVERIFY(ground(invalid, number, clRed));
    QVERIFY(Picture::Dark(invalid, number->geometry()) > 3); // the "0" it shows
}

void TGalleryTest::mainWindow()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    form->TxLed->SetLedOn(true);
    const QImage picture = form->grab().toImage();
    QVERIFY(picture.save(GalleryPath("window")));

    // The line-signal labels show their whole text at any scale.
    for (QLabel *label : {form->ctslbl, form->dsrlbl, form->dcdlbl}) {
        const int shown = Picture::Dark(label->grab().toImage(), label->rect());
        const int full = FullTextDarkPixels(*label);
        QVERIFY2(shown * 100 >= full * 97, qPrintable(QStringLiteral("%1: %2 of %3 dark pixels")
                                                          .arg(label->text())
                                                          .arg(shown)
                                                          .arg(full)));
    }
    // The lit transmit lamp: an even half-tone of lime and grey.
    const QRect lamp = form->TxLed->geometry();
    QVERIFY(Picture::Count(picture, lamp, ToQColor(clLime)) > 20);
    QCOMPARE(LampColourPairs(picture, lamp, ToQColor(clLime)), 0);
}

QTEST_MAIN(TGalleryTest)
#include "tst_gallery.moc"
