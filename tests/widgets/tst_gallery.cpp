// Renders every control in every look to PNG files under $KS_BUILD_DIR/gallery/, to be
// looked at by eye.
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

QString GalleryDir()
{
    const QByteArray build = qgetenv("KS_BUILD_DIR");
    const QString root = build.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(build);
    return root + QStringLiteral("/gallery");
}

// What the window shows on the screen now, at the widget's place.
QImage Screen(QWidget *w)
{
    QWidget *top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage();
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

// The normal, mouse-over and pressed looks of a button side by side.
QImage Looks(TFlatButton *b)
{
    const QImage normal = Screen(b);
    Enter(b);
    const QImage over = Screen(b);
    QTest::mousePress(b, Qt::LeftButton);
    const QImage down = Screen(b);
    QTest::mouseRelease(b, Qt::LeftButton);
    Leave(b);
    QImage sheet(b->width() * 3 + 8, b->height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.drawImage(0, 0, normal);
    p.drawImage(b->width() + 4, 0, over);
    p.drawImage(2 * b->width() + 8, 0, down);
    return sheet;
}

} // namespace

class TGalleryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDir().mkpath(GalleryDir())); }
    void buttons();
    void leds();
    void editField();
};

void TGalleryTest::buttons()
{
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    auto *sel = new TSelButton(&window);
    sel->setGeometry(0, 10, 65, 22);
    auto *centred = new TSelButton(&window);
    centred->setGeometry(0, 40, 65, 22);
    auto *square = new TSquareButton(&window);
    square->setGeometry(0, 70, 50, 25);
    auto *mode = new TSquareButton(&window);
    mode->setGeometry(0, 100, 50, 25);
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
        const QImage sheet = Looks(button);
        QVERIFY(sheet.save(GalleryDir() + "/" + name + ".png"));
        const int w = button->width();
        QVERIFY(sheet.copy(0, 0, w, button->height()) != sheet.copy(w + 4, 0, w, button->height()));
    }
}

void TGalleryTest::leds()
{
    // Rows: the 16 shapes; columns: default, raised, lowered, flat, each off then on.
    QWidget window;
    window.resize(8 * 16 + 4, 16 * 16 + 4);
    window.setAutoFillBackground(true);
    const TBorder borders[] = {brDefault, brRaised, brLowered, brDefault};
    for (int type = 0; type < 16; ++type) {
        for (int column = 0; column < 8; ++column) {
            auto *led = new TZRAdvLed(&window);
            led->move(4 + column * 16, 4 + type * 16);
            led->SetLedType(TLedType(type));
            led->SetBorderStyle(borders[column / 2]);
            led->SetCtl3D(column / 2 != lsFlat);
            led->SetLedOn(column % 2 == 1);
        }
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.grab().toImage().save(GalleryDir() + "/leds.png"));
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

    QVERIFY(window.grab().toImage().save(GalleryDir() + "/crossedit-rest.png"));
    tx->setFocus();
    QVERIFY(window.grab().toImage().save(GalleryDir() + "/crossedit-transmit-focused.png"));
    number->setFocus();
    number->setText(QString());
    QVERIFY(window.grab().toImage().save(GalleryDir() + "/crossedit-number-focused.png"));
    after->setFocus();
    QVERIFY(number->Invalid());
    QVERIFY(window.grab().toImage().save(GalleryDir() + "/crossedit-number-invalid.png"));
}

QTEST_MAIN(TGalleryTest)
#include "tst_gallery.moc"
