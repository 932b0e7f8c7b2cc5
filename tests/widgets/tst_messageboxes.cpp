#include "platform/MessageBoxes.h"

#include "ModalDriver.h"
#include "PicturePixels.h"
#include "platform/CodePage1250.h"
#include "support/ScreensDir.h"
#include "text/ConvertError.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// What a shown message box says and offers.
struct TSeenBox {
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

TSeenBox Seen(QWidget *widget)
{
    TSeenBox seen;
    auto *box = qobject_cast<QMessageBox *>(widget);
    if (!box)
        return seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.format = box->textFormat();
    seen.icon = box->icon();
    for (QAbstractButton *button : box->buttons())
        seen.buttons.append(button->text());
    return seen;
}

int VisibleMessageBoxes()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
    return count;
}

// What a picture of a message box shows: dark text in its message, red of an error symbol,
// and the caption of its OK button.
struct TBoxPicture {
    QImage Image;
    QRect Message;
    QRect Ok;
};

TBoxPicture PictureOf(QWidget *box)
{
    return {box->grab().toImage(), box->findChild<QLabel *>("qt_msgbox_label")->geometry(),
            box->findChild<QPushButton *>()->geometry()};
}

int Red(const TBoxPicture &picture)
{
    return Picture::CountWhere(picture.Image, picture.Image.rect(), [](QRgb pixel) {
        return qRed(pixel) > 150 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
    });
}

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { CancelModalWatchers(); }
    void fullStopRule_data();
    void fullStopRule();
    void plainMessageBox();
    void errorDisplay();
    void markupIsShownAsTyped();
    void guardPassesQuietHandler();
    void guardCatchesErrorOfEventHandler();
    void guardReportsForeignErrors();
    void quietGuardDoesNotPileUpBoxes();
    void plainReportShowsOverAQuietOne();
    void quietGuardRunsFailedStepFirst();
    void modeEndedBehindABoxIsToldAfterIt();
    void messagePictures();
};

void TestMessageBoxes::fullStopRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("conversion error") << QByteArray("'x' is not a valid integer value")
                                      << QByteArray("'x' is not a valid integer value.");
    QTest::newRow("ends with full stop") << QByteArray("done.") << QByteArray("done.");
    QTest::newRow("ends with digit") << QByteArray("COM3") << QByteArray("COM3.");
    QTest::newRow("ends with slash, after full stop") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("ends with quote") << QByteArray("'x'") << QByteArray("'x'");
    QTest::newRow("ends with question mark") << QByteArray("what?") << QByteArray("what?.");
    QTest::newRow("ends with exclamation mark") << QByteArray("stop!") << QByteArray("stop!");
    QTest::newRow("ends with minus") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("ends with comma") << QByteArray("a,") << QByteArray("a,");
    QTest::newRow("ends with line break") << QByteArray("a\r\n") << QByteArray("a\r\n");
    QTest::newRow("accented letter, code page byte") << Cp1250("hibás") << Cp1250("hibás.");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestMessageBoxes::fullStopRule()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QCOMPARE(ErrorDisplayText(text), shown);
}

void TestMessageBoxes::plainMessageBox()
{
    TSeenBox seen;
    WhenModalShown([&](QWidget *box) {
        seen = Seen(box);
        auto *ok = qobject_cast<QMessageBox *>(box)->button(QMessageBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ShowMessage(nullptr, Cp1250("A gépben nincs soros port!"));
    QCOMPARE(seen.caption, QStringLiteral("Skalitor"));
    QCOMPARE(seen.text, QString::fromUtf8("A gépben nincs soros port!"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons.size(), 1);
}

void TestMessageBoxes::errorDisplay()
{
    TSeenBox seen;
    WhenModalShown([&](QWidget *box) {
        seen = Seen(box);
        QTest::keyClick(KeyTarget(box), Qt::Key_Return);
    });
    ShowErrorDisplay(nullptr, "'#12x' is not a valid integer value");
    QCOMPARE(seen.caption, QStringLiteral("Skalitor"));
    QCOMPARE(seen.text, QStringLiteral("'#12x' is not a valid integer value."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons.size(), 1);
}

void TestMessageBoxes::markupIsShownAsTyped()
{
    // An escape text such as "#<b>" must not turn the message into formatted text.
    TSeenBox seen;
    QString rendered;
    WhenModalShown([&](QWidget *box) {
        seen = Seen(box);
        rendered = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
        box->close();
    });
    ShowErrorDisplay(nullptr, "'<b>' is not a valid integer value");
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(rendered, QStringLiteral("'<b>' is not a valid integer value."));
}

void TestMessageBoxes::guardPassesQuietHandler()
{
    int boxes = 0;
    QPointer<QTimer> watcher = WhenModalShown([&](QWidget *box) {
        ++boxes;
        box->close();
    });
    TErrorGuard guard(nullptr);
    bool ran = false;
    guard.Run([&] { ran = true; });
    QTest::qWait(50);
    delete watcher;
    QVERIFY(ran);
    QCOMPARE(boxes, 0);
    QVERIFY(!guard.Showing());
}

void TestMessageBoxes::guardCatchesErrorOfEventHandler()
{
    TErrorGuard guard(nullptr);
    int state = 0;
    bool wentOn = false;
    TSeenBox seen;
    bool showingMeanwhile = false;
    WhenModalShown([&](QWidget *box) {
        seen = Seen(box);
        showingMeanwhile = guard.Showing();
        box->close();
    });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        guard.Run([&] {
            state = 1;
            throw EConvertError::InvalidInteger("12 ");
        });
        QTimer::singleShot(0, &loop, [&] {
            wentOn = true;
            loop.quit();
        });
    });
    loop.exec();

    QCOMPARE(seen.text, QStringLiteral("'12 ' is not a valid integer value."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY(showingMeanwhile);
    QVERIFY(!guard.Showing());
    QCOMPARE(state, 1);
    QVERIFY(wentOn);
}

void TestMessageBoxes::guardReportsForeignErrors()
{
    TErrorGuard guard(nullptr);
    QStringList texts;
    for (int i = 0; i < 2; ++i) {
        WhenModalShown([&](QWidget *box) {
            texts.append(Seen(box).text);
            box->close();
        });
        if (i == 0)
            guard.Run([] { throw std::runtime_error("line broken"); });
        else
            guard.Run([] { throw 42; });
    }
    QCOMPARE(texts, (QStringList{"line broken.", "Unknown error."}));
}

void TestMessageBoxes::quietGuardDoesNotPileUpBoxes()
{
    // A second source keeps failing while the first failure's box is open.
    TErrorGuard guard(nullptr);
    int failures = 0;
    int mostBoxes = 0;
    const auto fail = [&] {
        guard.RunQuietly([&] {
            ++failures;
            throw EConvertError::InvalidInteger("#");
        });
    };
    QTimer repeat;
    connect(&repeat, &QTimer::timeout, this, fail);
    WhenModalShown([&](QWidget *box) {
        repeat.start(10);
        QTimer::singleShot(150, box, [&, box] {
            mostBoxes = VisibleMessageBoxes();
            repeat.stop();
            box->close();
        });
    });
    fail();
    QCOMPARE(VisibleMessageBoxes(), 0);
    QVERIFY2(failures >= 5, qPrintable(QString::number(failures)));
    QCOMPARE(mostBoxes, 1);
}

// The quiet guard holds back only the reports of repeating sources: an error of a key or a
// click while such a report is up gets a box of its own.
void TestMessageBoxes::plainReportShowsOverAQuietOne()
{
    TErrorGuard guard(nullptr);
    QStringList texts;
    int mostBoxes = 0;
    WhenModalShown([&](QWidget *first) {
        texts.append(Seen(first).text);
        QTimer::singleShot(0, first, [&, first] {
            // the key's box opens at once, on top: the watcher below finds it, not the first
            WhenModalShown([&](QWidget *second) {
                texts.append(Seen(second).text);
                mostBoxes = VisibleMessageBoxes();
                second->close();
            });
            guard.Run([] { throw std::runtime_error("key handler failed"); });
            first->close();
        });
    });
    guard.RunQuietly([] { throw std::runtime_error("tick failed"); });
    QCOMPARE(texts, (QStringList{"tick failed.", "key handler failed."}));
    QCOMPARE(mostBoxes, 2);
    QVERIFY(!guard.Showing());
}

// A failure that ends a mode while another report is on screen is told once that box has
// closed, not dropped; a second one meanwhile is not.
void TestMessageBoxes::modeEndedBehindABoxIsToldAfterIt()
{
    TErrorGuard guard(nullptr);
    QStringList texts;
    int modesEnded = 0;
    int mostBoxes = 0;
    WhenModalShown([&](QWidget *first) {
        texts.append(Seen(first).text);
        QTimer::singleShot(0, first, [&, first] {
            guard.RunQuietly([] { throw std::runtime_error("tick failed"); },
                             [&] { ++modesEnded; });
            guard.RunQuietly([] { throw std::runtime_error("answer failed"); },
                             [&] { ++modesEnded; });
            mostBoxes = VisibleMessageBoxes();
            WhenModalShown([&](QWidget *second) {
                texts.append(Seen(second).text);
                second->close();
            });
            first->close();
        });
    });
    guard.Run([] { throw std::runtime_error("setting refused"); });
    QCOMPARE(texts, (QStringList{"setting refused.", "tick failed."}));
    QCOMPARE(modesEnded, 2);
    QCOMPARE(mostBoxes, 1);
    QVERIFY(!guard.Showing());
}

// A failing repeating source ends its mode before it reports: the step runs only on failure,
// before the box, and an error of its own does not replace the report.
void TestMessageBoxes::quietGuardRunsFailedStepFirst()
{
    TErrorGuard guard(nullptr);
    QStringList order;
    WhenModalShown([&](QWidget *box) {
        order.append("box: " + Seen(box).text);
        box->close();
    });
    guard.RunQuietly([&] { order.append("handler"); }, [&] { order.append("failed step"); });
    guard.RunQuietly(
        [&] {
            order.append("handler");
            throw std::runtime_error("tick failed");
        },
        [&] {
            order.append("failed step");
            throw std::runtime_error("never shown");
        });
    QCOMPARE(order, (QStringList{"handler", "handler", "failed step", "box: tick failed."}));
}

void TestMessageBoxes::messagePictures()
{
    TBoxPicture plain;
    TBoxPicture error;
    WhenModalShown([&](QWidget *box) {
        plain = PictureOf(box);
        box->close();
    });
    ShowMessage(nullptr,
                Cp1250("Nincs elérhető szabad port,\r\nezért a program futása befejeződik."));
    WhenModalShown([&](QWidget *box) {
        error = PictureOf(box);
        box->close();
    });
    ShowErrorDisplay(nullptr, "'#1x' is not a valid integer value");
    QVERIFY(plain.Image.save(ScreensDir() + QStringLiteral("/plain_message.png")));
    QVERIFY(error.Image.save(ScreensDir() + QStringLiteral("/error_display.png")));

    // two lines of text and no symbol; one line and the error symbol; OK on both
    QVERIFY(plain.Message.height() > error.Message.height());
    QVERIFY(Picture::Dark(plain.Image, plain.Message) > 150);
    QVERIFY(Picture::Dark(error.Image, error.Message) > 100);
    QCOMPARE(Red(plain), 0);
    QVERIFY(Red(error) > 50);
    for (const TBoxPicture *box : {&plain, &error})
        QVERIFY(Picture::Dark(box->Image, box->Ok.adjusted(4, 4, -4, -4)) > 5);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
