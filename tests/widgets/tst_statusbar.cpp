// The status bar draws changes that come faster than its draw period together, and loses none.

#include "window/DrawPacer.h"
#include "window/StatusPanels.h"

#include <QPaintEvent>
#include <QTest>

namespace {

// Records the areas of the paint events a widget gets.
class TPaintLog : public QObject {
public:
    explicit TPaintLog(QWidget *widget) { widget->installEventFilter(this); }

    QList<QRegion> Areas;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            Areas.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

// A point inside each panel: they are 26, 194, 50 and 105 pixels wide.
QPoint Inside(TStatusPanel panel, const QWidget &bar)
{
    static const int x[] = {10, 120, 245, 295};
    return QPoint(x[panel], bar.height() / 2);
}

} // namespace

class TestStatusBar : public QObject {
    Q_OBJECT
private slots:
    void fastChangesAreDrawnTogether();
};

void TestStatusBar::fastChangesAreDrawnTogether()
{
    TStatusBar bar;
    bar.resize(375, 19);
    TPaintLog log(&bar);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // the first paint shows the whole bar; the changes below come after it
    QTRY_VERIFY(!log.Areas.isEmpty());
    log.Areas.clear();

    // A change after a quiet spell is drawn at once and opens a period; the changes within it
    // wait, then one paint covers every panel that changed. Made one after the other, the
    // changes fall within the period however busy the machine is.
    bar.SetPanelText(pnGap, "2000");
    bar.SetPanelText(pnLength, "7");
    bar.AppendPanelText(pnText, "00123");
    bar.SetPanelText(pnLength, "12");
    QTRY_COMPARE(log.Areas.size(), 2);
    QVERIFY(log.Areas[0].contains(Inside(pnGap, bar)));
    QVERIFY(!log.Areas[0].contains(Inside(pnLength, bar)));
    QVERIFY(!log.Areas[0].contains(Inside(pnText, bar)));
    QVERIFY(log.Areas[1].contains(Inside(pnLength, bar)));
    QVERIFY(log.Areas[1].contains(Inside(pnText, bar)));
    QVERIFY(!log.Areas[1].contains(Inside(pnReading, bar)));
    // nothing was left over for a third paint
    QTest::qWait(3 * TDrawPacer::DrawPeriodMs);
    QCOMPARE(log.Areas.size(), 2);
    QCOMPARE(bar.PanelText(pnLength), QByteArray("12"));
    QCOMPARE(bar.PanelText(pnText), QByteArray("00123"));
}

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
