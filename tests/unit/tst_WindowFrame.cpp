#include "platform/WindowFrame.h"

#include <QTest>

class TestWindowFrame : public QObject {
    Q_OBJECT
private slots:
    void fittedPlace_data();
    void fittedPlace();
    void clientSizeWithin_data();
    void clientSizeWithin();
};

void TestWindowFrame::fittedPlace_data()
{
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("expected");

    const QSize window(377, 257);
    QTest::newRow("fits where designed")
        << QRect(QPoint(293, 422), window) << QRect(0, 0, 1024, 768) << QPoint(293, 422);
    QTest::newRow("touches the edges")
        << QRect(QPoint(647, 511), window) << QRect(0, 0, 1024, 768) << QPoint(647, 511);
    // a scaled screen of 640 x 512 logical pixels: moved left and up just enough
    QTest::newRow("too far right and down")
        << QRect(QPoint(293, 422), window) << QRect(0, 0, 640, 512) << QPoint(263, 255);
    QTest::newRow("too far down only")
        << QRect(QPoint(293, 422), window) << QRect(0, 0, 1024, 600) << QPoint(293, 343);
    // a panel along the top, or a second screen to the right of the first
    QTest::newRow("above the available area")
        << QRect(QPoint(293, 10), window) << QRect(0, 30, 1024, 738) << QPoint(293, 30);
    QTest::newRow("area not at the origin")
        << QRect(QPoint(293, 422), window) << QRect(1024, 0, 800, 600) << QPoint(1024, 343);
    // larger than the area: the title bar and the left edge stay reachable
    QTest::newRow("larger than the area")
        << QRect(QPoint(293, 422), window) << QRect(0, 0, 300, 200) << QPoint(0, 0);
}

void TestWindowFrame::fittedPlace()
{
    QFETCH(QRect, outer);
    QFETCH(QRect, area);
    QTEST(FittedPlace(outer, area), "expected");
}

void TestWindowFrame::clientSizeWithin_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QMarginsF>("frame");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("no frame") << QSize(165, 110) << QMarginsF() << QSize(165, 110);
    QTest::newRow("title bar and border")
        << QSize(165, 110) << QMarginsF(1, 20, 1, 1) << QSize(163, 89);
    // a frame of 1 and 20 device pixels on a screen scaled by 2
    QTest::newRow("scaled frame") << QSize(165, 110) << QMarginsF(0.5, 10, 0.5, 0.5)
                                  << QSize(164, 100);
}

void TestWindowFrame::clientSizeWithin()
{
    QFETCH(QSize, outer);
    QFETCH(QMarginsF, frame);
    QTEST(ClientSizeWithin(outer, frame), "expected");
}

QTEST_APPLESS_MAIN(TestWindowFrame)
#include "tst_WindowFrame.moc"
