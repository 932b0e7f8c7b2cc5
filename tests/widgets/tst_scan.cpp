// The port scan in the window, against a simulated scale on the virtual line (which shows
// parity and data bits).

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "scale/ScaleReading.h"
#include "scalesim/FormatFrames.h"
#include "scalesim/FormatScale.h"
#include "session/ScanThread.h"
#include "support/ConsoleFixture.h"
#include "window/AnswerPane.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdint>

namespace {

TScaleConfig Scale(const char *settings)
{
    TScaleConfig config;
    ParseSimLine(settings, config.line);
    config.query = "XB\r";
    config.reply = "000123456";
    return config;
}

// The result line is written at the caret, which may stand after received bytes.
QByteArray LastResult(const TConsoleFixture &console)
{
    const QByteArray text = console.Form()->MAnswer->PaneText();
    const int start = text.lastIndexOf("<scan ");
    if (start < 0)
        return QByteArray();
    return text.mid(start, text.indexOf('>', start) + 1 - start);
}

// Starts a scan from an idle console through its dialog; `answers` go to the questions
// that follow it.
bool StartScan(TConsoleFixture &console, const QByteArray &fragment, const QByteArray &delay,
               const QList<TModalDriver::TAction> &answers = {})
{
    console.ExpectValues({fragment, "100", delay});
    for (const auto &answer : answers)
        console.Boxes().Expect(answer);
    console.Form()->scanbtnClick();
    return console.Form()->Mode() == mdScan;
}

TModalDriver::TAction Press(const char *button)
{
    return [button](QWidget *box) { TModalDriver::Click(box, QString::fromUtf8(button)); };
}

bool WaitForIdle(TConsoleFixture &console, int timeoutMs)
{
    return QTest::qWaitFor([&] { return console.Form()->Mode() == mdIdle; }, timeoutMs);
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void findsScaleAtFirstCombination();
    void laterCombinationAndGoOn();
    void stopDuringCombinationStillAsks();
    void emptyFragmentSendsOnlyReadOnlyRequests();
    void breakEndsTheRequestRound();
    void unknownScaleFoundByItsFormat_data();
    void unknownScaleFoundByItsFormat();
    void walksTheCombinationsInOrder();
    void seventhBaudWordRunsAt9600();
    void fragmentIsTakenAsTyped();
    void failingStepEndsTheScan();
    void refusedCombinationEndsTheScan();
    void closingTheWindowMidScan();
    void cancelledDialogStartsNothing();
};

void TestScan::findsScaleAtFirstCombination()
{
    TConsoleFixture console;
    console.Device()->AttachScale(Scale("2400,O,7,1"));
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    QByteArray questionAt;
    qsizetype queriesBefore = 0;
    QVERIFY(StartScan(console, "23456", "150", {[&](QWidget *box) {
                          questionAt = console.Form()->PortSettingsText();
                          queriesBefore = console.Device()->Written().count("XB\r");
                          TModalDriver::Click(box, "Ok");
                      }}));
    QVERIFY(WaitForIdle(console, 10000));
    QCOMPARE(console.Boxes().Count(), 2);
    QCOMPARE(console.Boxes().Seen().value(1),
             "scan|" + FromCp1250(Cp1250("Mérlegjelet találtam!")));
    QCOMPARE(questionAt, QByteArray("2400,O,7,1"));
    QCOMPARE(queriesBefore, 1); // the very first combination found it
    QCOMPARE(LastResult(console), QByteArray("<scan sikeres: 2400,O,7,1>"));
    QCOMPARE(form->BBaud->Caption(), QByteArray("F3 B=2400"));
    QCOMPARE(form->BParity->Caption(), QByteArray("F4 P=O"));
    QCOMPARE(form->BLength->Caption(), QByteArray("F5 H=7"));
    QCOMPARE(form->BStop->Caption(), QByteArray("F6 S=1"));
    QCOMPARE(form->scanbtn->Color(), clBtnFace);
    QCOMPARE(form->Fragment(), QByteArray("23456"));
    QCOMPARE(form->ScanDelay(), 150);
    // The line keeps the settings of the find.
    QCOMPARE(PortSettingsText(console.Device()->Line()), QByteArray("2400,O,7,1"));
}

void TestScan::laterCombinationAndGoOn()
{
    TConsoleFixture console;
    console.Device()->AttachScale(Scale("9600,E,8,1"));
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    QByteArrayList questions;
    const auto answer = [&](const char *button) {
        return [&, button](QWidget *box) {
            questions << console.Form()->PortSettingsText();
            TModalDriver::Click(box, button);
        };
    };
    QVERIFY(StartScan(console, "23456", "40", {answer("keress Tovább"), answer("Ok")}));
    QVERIFY(WaitForIdle(console, 30000));
    // Nothing before the scale's rate answers it; a parity mismatch alone still reads the
    // bytes right, as on a real line with parity checking off.
    QVERIFY(questions.size() >= 2);
    QVERIFY2(questions.first().startsWith("9600,") && questions.first().contains(",8,"),
             questions.first().constData());
    QVERIFY(questions.at(1) != questions.first()); // «keress Tovább» went on
    QCOMPARE(LastResult(console), "<scan sikeres: " + questions.at(1) + ">");
    QCOMPARE(form->PortSettingsText(), questions.at(1));
}

void TestScan::stopDuringCombinationStillAsks()
{
    TConsoleFixture console;
    console.Device()->AttachScale(Scale("2400,O,7,1"));
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    QVERIFY(StartScan(console, "23456", "400", {Press("keress Tovább")}));
    console.Reactivate();
    // the first combination's query is out: Esc comes during its wait
    QTRY_VERIFY(console.Device()->Written().contains("XB\r"));
    console.Key(Qt::Key_Escape);
    QVERIFY(WaitForIdle(console, 5000));
    // The combination under way still waited, was checked and asked.
    QCOMPARE(console.Boxes().Count(), 2);
    QCOMPARE(LastResult(console), Cp1250("<scan megszakítva>"));
    QCOMPARE(form->PortSettingsText(), QByteArray("2400,O,7,1"));
}

// Without a fragment the scale's format is unknown: each combination listens, and where
// nothing came, sends one round of the known formats' read-only requests, the line end first,
// never the transmit field; a scale of no known format is not found. What a step sent has
// left the line before the next step changes the settings.
void TestScan::emptyFragmentSendsOnlyReadOnlyRequests()
{
    TConsoleFixture console;
    console.Device()->AttachScale(Scale("2400,O,7,1"));
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    QVERIFY(StartScan(console, "", "60"));
    QVERIFY(WaitForIdle(console, 280000));
    QCOMPARE(console.Boxes().Count(), 1); // the dialog only: nothing can be found
    QCOMPARE(LastResult(console), Cp1250("<scan sikertelenül befejeződött>"));
    QCOMPARE(PortSettingsText(console.Device()->Line()), QByteArray("19200,N,8,2"));
    QByteArray round = RequestLineEnd;
    for (const TReadOnlyRequest &request : ReadOnlyRequests())
        round += request.bytes;
    QCOMPARE(console.Device()->Written(), round.repeated(ScanCombinations()));
    QCOMPARE(console.Device()->UndrainedChanges(), 0);
}

// A break while the requests go out ends the round: the break box alone is shown, no
// «nincs nyitva» for the requests that were left, and the scan ends.
void TestScan::breakEndsTheRequestRound()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    console.Device()->SetWriteReaction([&](const QByteArray &written) {
        if (written.contains("SI"))
            QTimer::singleShot(0, console.Device(), [&] { console.Device()->HangUp(); });
    });
    // the break box is read for a while: the round's timers would fire meanwhile
    const TModalDriver::TAction readSlowly = [](QWidget *box) {
        QTimer::singleShot(1000, box, [box] { box->close(); });
    };
    QVERIFY(StartScan(console, "", "330", {readSlowly}));
    QVERIFY(WaitForIdle(console, 20000));
    QTest::qWait(300);
    QCOMPARE(console.Boxes().Count(), 2);
    QVERIFY2(!console.Boxes().Seen().value(1).contains(Cp1250("nincs nyitva")),
             qPrintable(console.Boxes().Seen().value(1)));
    QCOMPARE(LastResult(console), Cp1250("<scan megszakítva>"));
    QCOMPARE(console.Device()->Written(), RequestLineEnd + ReadOnlyRequests().front().bytes);
}

// A scale of a known format, at settings it alone reads, is found without a fragment: the
// find names its format, in the confirmation and in the pane.
void TestScan::unknownScaleFoundByItsFormat_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("streams");
    QTest::addColumn<QByteArray>("found");
    QTest::newRow("mt-sics, answering")
        << QByteArray("2400,N,8,1") << int(TSimFormat::MtSics) << false << QByteArray("2400,N,8,1");
    // a stream of 7-bit text reads cleanly at odd parity as well, as a UART that does not
    // check parity reads it: the first combination that reads it is the find
    QTest::newRow("toledo, streaming")
        << QByteArray("9600,E,7,1") << int(TSimFormat::Toledo) << true << QByteArray("9600,O,7,1");
    QTest::newRow("dini, answering") << QByteArray("4800,E,8,1") << int(TSimFormat::DiniArgeo)
                                     << false << QByteArray("4800,E,8,1");
    QTest::newRow("cas, streaming")
        << QByteArray("4800,N,8,1") << int(TSimFormat::Cas) << true << QByteArray("4800,O,7,1");
}

void TestScan::unknownScaleFoundByItsFormat()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, format);
    QFETCH(bool, streams);
    QFETCH(QByteArray, found);
    TScaleConfig config = Scale(settings.constData());
    TFormatPlay play;
    play.format = TSimFormat(format);
    play.weight = *ParseDecimalWeight("12.50");
    QCOMPARE(CheckFormatPlay(play), std::string());
    config.format = play;
    config.streamEveryMs = streams ? 50 : 0;
    TConsoleFixture console;
    console.Device()->AttachScale(config);
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("XB#013");
    QString question;
    QVERIFY(StartScan(console, "", "150", {[&](QWidget *box) {
                          question = TModalDriver::Describe(box);
                          TModalDriver::Click(box, QStringLiteral("Ok"));
                      }}));
    QVERIFY(WaitForIdle(console, 90000));
    const QByteArray name = FormatName(TScaleFormat(format));
    QVERIFY2(question.contains(QString::fromLatin1(": " + name + " (")), qPrintable(question));
    QCOMPARE(LastResult(console), Cp1250("<scan sikeres: ") + found + ' ' + name + '>');
    QCOMPARE(form->PortSettingsText(), found);
    QVERIFY(!console.Device()->Written().contains("XB\r"));
    // a scale that streams is found by listening: not a byte reaches it
    if (streams) {
        QCOMPARE(console.Device()->Scale()->ReceivedBytes(), std::uint64_t(0));
        QCOMPARE(console.Device()->Written(), QByteArray());
    } else {
        QVERIFY(console.Device()->Written().startsWith(RequestLineEnd +
                                                       ReadOnlyRequests().front().bytes));
    }
}

// The 120 combinations come in the order the technician waits through: the baud rate in the
// outermost loop, then parity, data bits, and the stop bits innermost.
void TestScan::walksTheCombinationsInOrder()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    QByteArrayList tried;
    console.Device()->SetWriteReaction(
        [&](const QByteArray &) { tried << PortSettingsText(console.Device()->Line()); });
    QVERIFY(StartScan(console, "never", "0"));
    QVERIFY(WaitForIdle(console, 30000));
    QByteArrayList expected;
    // the seventh word, 150, names no rate: its combinations run at 9600
    for (const char *baud :
         {"2400", "4800", "1200", "9600", "600", "300", "9600", "110", "14400", "19200"})
        for (const char *parity : {"O", "E", "N"})
            for (const char *data : {"7", "8"})
                for (const char *stop : {"1", "2"})
                    expected << QByteArray(baud) + "," + parity + "," + data + "," + stop;
    QCOMPARE(tried, expected);
}

void TestScan::seventhBaudWordRunsAt9600()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->ScanStep(7, 2, 1, 2);
    QCOMPARE(form->BBaud->Caption(), QByteArray("F3 B=9600"));
    QCOMPARE(PortSettingsText(console.Device()->Line()), QByteArray("9600,E,7,2"));
    form->ScanStep(4, 3, 2, 1);
    QCOMPARE(PortSettingsText(console.Device()->Line()), QByteArray("9600,N,8,1"));
}

void TestScan::fragmentIsTakenAsTyped()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    QVERIFY(StartScan(console, "#013", "300", {Press("Ok")}));
    QTRY_VERIFY(console.Device()->Written().contains("Q")); // the first step has run
    // A carriage return is not the four characters «#013»; the split text is found, however
    // long the scale pauses between its chunks.
    console.Receive("ab\r", 10);
    console.Receive("c#0", 1000);
    console.Receive("13d", 1000);
    QVERIFY(WaitForIdle(console, 5000));
    QCOMPARE(LastResult(console), QByteArray("<scan sikeres: 2400,O,7,1>"));
    // Packets are not cut by time during a scan.
    QVERIFY(form->MAnswer->PaneText().contains("ab<cr>c#013d"));
}

void TestScan::failingStepEndsTheScan()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("#13 a");
    QVERIFY(StartScan(console, "x", "0", {[](QWidget *box) { box->close(); }}));
    QVERIFY(WaitForIdle(console, 5000));
    QCOMPARE(console.Boxes().Count(), 2);
    QCOMPARE(console.Boxes().Seen().value(1),
             QStringLiteral("Skalitor|'13 ' is not a valid integer value."));
    QCOMPARE(LastResult(console), Cp1250("<scan megszakítva>"));
    QCOMPARE(form->scanbtn->Color(), clBtnFace);
}

void TestScan::refusedCombinationEndsTheScan()
{
    TConsoleFixture console;
    console.Device()->Refuse(prOdd);
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText("Q");
    QVERIFY(StartScan(console, "x", "0", {[](QWidget *box) { box->close(); }}));
    QVERIFY(WaitForIdle(console, 5000));
    QCOMPARE(console.Boxes().Count(), 2);
    QVERIFY(console.Boxes().Seen().value(1).contains("cannot set the parity Odd"));
    QCOMPARE(LastResult(console), Cp1250("<scan megszakítva>"));
    QCOMPARE(form->Mode(), mdIdle);
}

void TestScan::closingTheWindowMidScan()
{
    for (const int delay : {0, 200}) {
        TConsoleFixture console;
        console.Device()->AttachScale(Scale("2400,N,8,1"));
        TKS_MAINFORM *form = console.CreateIdle();
        form->TXedit->SetText("XB#013");
        QVERIFY(StartScan(console, "nothing", QByteArray::number(delay)));
        QTest::qWait(150);
        form->close();
        QVERIFY(form->Terminated());
        // The window goes away with the worker still running: no step may run after it.
        console.DestroyForm();
        const QByteArray sent = console.Device()->Written();
        QTest::qWait(300);
        QCOMPARE(console.Device()->Written(), sent);
        QVERIFY(!console.Device()->Claimed());
    }
}

void TestScan::cancelledDialogStartsNothing()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    console.Boxes().Expect([](QWidget *box) { box->close(); });
    form->scanbtnClick();
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->scanbtn->Color(), clBtnFace);
    QVERIFY(console.Device()->Written().isEmpty());
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
