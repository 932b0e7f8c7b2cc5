// The weight over time: a click on the reading panel opens it, it draws the readings as they
// come with their states apart, sums the span up beside the drawing, copies the readings as
// CSV, and starts anew with another profile; the rest of the status bar keeps its box.

#include "PicturePixels.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "support/ConsoleFixture.h"
#include "support/ScreensDir.h"
#include "window/StatusPanels.h"
#include "window/TrendWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace {

QByteArray Sics(const char *state, const QByteArray &weight)
{
    return QByteArray("S ") + state + ' ' + weight.rightJustified(10, ' ') + " g\r\n";
}

void ClickAt(QWidget *widget, int x)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(x, widget->height() / 2));
}

// A load put on: moving readings, then a stable period, then an overload.
void PutOnAndOverload(TConsoleFixture &console)
{
    const QByteArray moving[] = {"0.00", "40.10", "88.30", "99.20", "100.40"};
    for (const QByteArray &w : moving)
        console.Receive(Sics("D", w), 500);
    const QByteArray settled[] = {"100.02", "100.00", "100.01", "100.00", "100.00"};
    for (const QByteArray &w : settled)
        console.Receive(Sics("S", w), 500);
    console.Receive("S +\r\n", 500);
}

// A minute and a half as a technician watches it: the empty scale, a load put on that settles
// and creeps up by a few display steps, taken off, then one too heavy.
void LoadCycle(TConsoleFixture &console)
{
    const auto stable = [&](const QByteArray &w, int count) {
        for (int i = 0; i < count; ++i)
            console.Receive(Sics("S", w), 500);
    };
    const auto moving = [&](const QByteArrayList &weights) {
        for (const QByteArray &w : weights)
            console.Receive(Sics("D", w), 500);
    };
    stable("0.00", 20);
    moving({"20.30", "55.10", "88.40", "97.90"});
    for (int i = 0; i < 60; ++i)
        stable("100.0" + QByteArray::number(i / 12), 1);
    moving({"60.20", "10.40", "0.30"});
    stable("0.00", 30);
    moving({"30.00", "80.00", "120.00", "150.00"});
    for (int i = 0; i < 4; ++i)
        console.Receive("S +\r\n", 500);
}

int Pixels(const QImage &image, const std::function<bool(QColor)> &test)
{
    return Picture::CountWhere(image, QRect(QPoint(0, 0), image.size() / image.devicePixelRatio()),
                               [&](QRgb pixel) { return test(QColor(pixel)); });
}

bool Greenish(QColor c)
{
    return c.green() > 90 && c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}
bool Orange(QColor c)
{
    return c.red() > 200 && c.green() > 80 && c.green() < 170 && c.blue() < 70;
}
bool Red(QColor c)
{
    return c.red() > 150 && c.green() < 50 && c.blue() < 50;
}

} // namespace

class TestTrendWindow : public QObject {
    Q_OBJECT
private slots:
    void clickOnTheReadingOpensTheTrend();
    void drawsStatesApartAndSumsUp();
    void copiesTheReadingsAsCsv();
    void anotherProfileStartsANewTrace();
    void closingChangesNothingElse();
};

// The packet-gap box stays on the other panels; the reading panel and the bar's end open the
// trend.
void TestTrendWindow::clickOnTheReadingOpensTheTrend()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().Expect([](QWidget *box) {
        box->findChild<TCrossEdit *>()->SetText("150");
        TModalDriver::Click(box, "OK");
    });
    ClickAt(form->StatusBar, 120);
    QCOMPARE(form->PacketGap(), 150);
    QVERIFY(!form->TrendWindow());

    ClickAt(form->StatusBar, form->StatusBar->width() - 3);
    QVERIFY(form->TrendWindow());
    QVERIFY(QTest::qWaitForWindowExposed(form->TrendWindow()));
    QCOMPARE(form->PacketGap(), 150);
    QCOMPARE(form->Mode(), mdIdle);
}

void TestTrendWindow::drawsStatesApartAndSumsUp()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    LoadCycle(console);
    form->ReadingPanelClick();
    TTrendWindow *trend = form->TrendWindow();
    QVERIFY(QTest::qWaitForWindowExposed(trend));

    const QString summary = trend->SummaryText();
    QVERIFY2(summary.contains(FromCp1250(Cp1250("most:\n  túlterhelés"))), qPrintable(summary));
    QVERIFY2(summary.contains("legkisebb:\n  0.00 g"), qPrintable(summary));
    QVERIFY2(summary.contains("legnagyobb:\n  150.00 g"), qPrintable(summary));
    // the last stable period is the empty scale's
    QVERIFY2(summary.contains(FromCp1250(Cp1250("ingadozása:\n  0.00 g"))), qPrintable(summary));

    const QImage picture = trend->grab().toImage();
    picture.save(ScreensDir() + "/trend-window.png");
    QVERIFY(Pixels(picture, Greenish) > 20);
    QVERIFY(Pixels(picture, Orange) > 20);
    QVERIFY(Pixels(picture, Red) > 10);

    // New readings are drawn without a further click, within a moment.
    console.Receive(Sics("S", "250.00"), 500);
    QTRY_VERIFY(trend->SummaryText().contains("legnagyobb:\n  250.00 g"));
    // A new stable period that creeps by four display steps: its spread, not the one before.
    console.Receive(Sics("D", "100.00"), 500);
    for (int i = 0; i < 5; ++i)
        console.Receive(Sics("S", "100.0" + QByteArray::number(i)), 500);
    QTRY_VERIFY(trend->SummaryText().contains(FromCp1250(Cp1250("ingadozása:\n  0.04 g"))));
}

void TestTrendWindow::copiesTheReadingsAsCsv()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    PutOnAndOverload(console);
    form->ReadingPanelClick();
    TTrendWindow *trend = form->TrendWindow();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    QApplication::clipboard()->clear();
    QTest::keyClick(trend, Qt::Key_C, Qt::ControlModifier);
    const QStringList rows = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows.at(0), QString("time,value,unit,state"));
    QCOMPARE(rows.at(1), QString("2024-05-06 12:00:00.500,0.00,g,moving"));
    QCOMPARE(rows.at(10), QString("2024-05-06 12:00:05.000,100.00,g,stable"));
    QCOMPARE(rows.at(11), QString("2024-05-06 12:00:05.500,,g,overload"));
}

void TestTrendWindow::anotherProfileStartsANewTrace()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    PutOnAndOverload(console);
    form->ReadingPanelClick();
    TTrendWindow *trend = form->TrendWindow();
    QVERIFY(!form->Trend().Points().empty());
    form->tipusbtnClick();
    console.PickProfile("Vorex");
    QVERIFY(form->Trend().Points().empty());
    QTRY_VERIFY(trend->SummaryText().startsWith(FromCp1250(Cp1250("most:\n  –"))));
}

void TestTrendWindow::closingChangesNothingElse()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->ReadingPanelClick();
    QVERIFY(QTest::qWaitForWindowExposed(form->TrendWindow()));
    form->TrendWindow()->close();
    QVERIFY(!form->TrendWindow()->isVisible());
    QCOMPARE(form->Mode(), mdIdle);
    console.Receive(Sics("S", "12.00"), 500);
    QCOMPARE(console.Panel(pnReading), QByteArray("12.00 g"));
    QCOMPARE(form->Trend().Points().size(), std::size_t(1));
    form->ReadingPanelClick();
    QVERIFY(form->TrendWindow()->isVisible());
    QVERIFY(form->TrendWindow()->SummaryText().contains("12.00 g, stabil"));
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
