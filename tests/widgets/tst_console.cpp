// The console window on the virtual line: profiles, ports, transmit, receive and keys.

#include "window/AnswerPane.h"
#include "window/StatusPanels.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "controls/ZRAdvLed.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "support/ConsoleFixture.h"
#include "text/ConvertError.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Reads the rows from top to bottom, so a comparison with a QStringList checks the order of the
// profiles as well as their names.
QStringList ListNames(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Takes the captions in the order of the keys F2 to F6, so one comparison covers the port and all
// four line settings.
QByteArrayList Captions(const TKS_MAINFORM *form)
{
    return {form->BPort->Caption(), form->BBaud->Caption(), form->BParity->Caption(),
            form->BLength->Caption(), form->BStop->Caption()};
}

// Builds the settings a test expects to find in the virtual device. The arguments stand in the
// same order as the last field of a profile: baud rate, parity, data bits, stop bits.
TLineSettings Line(TBaudRate b, TParityBits p, TDataBits d, TStopBits s)
{
    TLineSettings line;
    line.baudRate = b;
    line.parity = p;
    line.dataBits = d;
    line.stopBits = s;
    return line;
}

} // namespace

// Lets both types travel as QVariant through addColumn, QFETCH and QTEST. The macro specialises a
// Qt template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(TLineSettings)
Q_DECLARE_METATYPE(TMode)

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the cases by these private slots. A slot whose name ends in _data is not a
    // case of its own: it fills the table for its namesake, which then runs once for each row. A
    // new table needs both slots with matching names.
    void startUpShowsBuiltInProfiles();
    void typicalExchange();
    void profileValues_data();
    void profileValues();
    void iniReplacesBuiltInTable();
    void accentedProfileNames_data();
    void accentedProfileNames();
    void unreadableIniIsReported();
    void installedExampleListsTheBuiltInProfiles();
    void iniWithoutProfilesIsReportedOnce_data();
    void iniWithoutProfilesIsReportedOnce();
    void profilesStartWithoutBox_data();
    void profilesStartWithoutBox();
    void sameNameInOtherCaseAppliesLaterEntry();
    void escOnListKeepsNoProfileAndListReturns();
    void refusedSettingKeepsListShown();
    void packetsByGap_data();
    void packetsByGap();
    void renderingOfControlBytes();
    void paneKeepsFiftyLines();
    void clickIntoPaneMidPacket();
    void answerModeRepliesOnce();
    void bytesDuringAnErrorBoxFollowItsClose_data();
    void bytesDuringAnErrorBoxFollowItsClose();
    void queryIsAnsweredOnlyInAnswerMode_data();
    void queryIsAnsweredOnlyInAnswerMode();
    void lampStates();
    void failingWriteReportsAndLeavesLampLit();
    void noSerialPortEndsProgram();
    void busyPortsAreSkipped();
    void portFailuresTellTheirCause_data();
    void portFailuresTellTheirCause();
    void allPortsBusyEndsProgram();
    void settingsKeysStepCycles();
    void lineSignalLamps();
    void typingCatRunsCommandsOnRelease();
    void combinedKeysAreNoCommands_data();
    void combinedKeysAreNoCommands();
    void enterOnSendButtonSendsOnce();
    void sendSkipsBlankField();
    void endlessPacketStaysBounded();
};

// Checks the form in two stages: after Create the list is filled but hidden and the mode is idle,
// and only showing and activating the window opens the list and switches to mdProfileList.
void TestConsole::startUpShowsBuiltInProfiles()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(ListNames(form->TipusListBox), QStringList({"Vorex", "Kelda", "Omri", "Tarvento"}));
    QCOMPARE(form->TipusListBox->currentRow(), 0);
    QVERIFY(form->TipusListBox->isHidden());
    QCOMPARE(form->Mode(), mdIdle);
    QCOMPARE(form->PortList(), QByteArray("COM1"));
    // These are the settings before a profile is chosen: 4800 baud, no parity, eight data bits,
    // one stop bit. Other tests use them as the starting point for what a profile or a key
    // changes.
    QCOMPARE(Captions(form),
             QByteArrayList({"F2 COM1", "F3 B=4800", "F4 P=N", "F5 H=8", "F6 S=1"}));
    QCOMPARE(form->PacketGap(), 100);
    QCOMPARE(form->ScanDelay(), 330);

    // Activation makes the list take the place of the answer pane, gives it the focus and colours
    // its button, so the checks below would fail if they ran before this call.
    console.ShowAndActivate();
    QVERIFY(form->TipusListBox->isVisible());
    QVERIFY(form->MAnswer->isHidden());
    QVERIFY(form->TipusListBox->hasFocus());
    QCOMPARE(form->Mode(), mdProfileList);
    QCOMPARE(form->tipusbtn->Color(), clSkyBlue);
    QCOMPARE(form->windowTitle(), QString("Skalitor"));
}

// Follows one whole round: choosing a profile sets title, query field, expected reply and line;
// Enter sends the query; the reply then arrives and is shown in the pane and the status panels.
void TestConsole::typicalExchange()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.PickProfile("Vorex");

    QCOMPARE(form->windowTitle(), QString("Skalitor - Vorex"));
    // The field keeps the query in its written form. The escapes become bytes only on sending, as
    // the written data below shows, where #013#010 has turned into CR and LF.
    QCOMPARE(form->TXedit->Text(), QByteArray("XA/B?#013#010"));
    QCOMPARE(form->Reply(), QByteArray("A/B=00123SF"));
    QCOMPARE(form->Fragment(), QByteArray("/B="));
    QCOMPARE(console.Device()->Line(), Line(br4800, prEven, dbEight, sbOneStopBit));
    QCOMPARE(Captions(form),
             QByteArrayList({"F2 COM1", "F3 B=4800", "F4 P=E", "F5 H=8", "F6 S=1"}));
    QCOMPARE(form->Mode(), mdIdle);
    QVERIFY(form->MAnswer->isVisible());
    QCOMPARE(form->tipusbtn->Color(), clBtnFace);

    form->TXedit->setFocus();
    console.Key(Qt::Key_Return);
    QCOMPARE(console.Device()->TakeWritten(), QByteArray("XA/B?\r\n"));
    QVERIFY(form->TxLed->LedOn());
    // The lamp goes out later through the event loop, so this check has to poll; a plain QVERIFY
    // straight after the send would still find it lit.
    QTRY_VERIFY(!form->TxLed->LedOn());

    // The second argument is the time in milliseconds that passes before the bytes arrive. Two
    // seconds is well over the packet gap of 100, so the bytes open a new packet and get a line of
    // their own below the empty first one.
    console.Receive("A/B=00123SF\r\n", 2000);
    QCOMPARE(console.PaneLines(), QByteArrayList({"", "A/B=00123SF<cr><lf>"}));
    QCOMPARE(console.Panel(pnText), QByteArray("A/B=00123SF<cr><lf>"));
    // The length counts received bytes, not shown characters: eleven for A/B=00123SF plus CR and
    // LF make 13, although <cr><lf> takes up eight characters in the pane.
    QCOMPARE(console.Panel(pnLength), QByteArray("13"));
    QVERIFY(console.Panel(pnGap).toLongLong() >= 2000);
    QCOMPARE(form->Packet(), QByteArray("A/B=00123SF\r\n"));
}

// Each value is the right-hand side of one profile entry: query, reply, fragment and line
// settings, parted by bars. The line column holds what the device must have after the profile is
// applied.
void TestConsole::profileValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<TLineSettings>("line");

    // The settings from start-up. A row whose value has no settings field expects the line to stay
    // at these.
    const TLineSettings unchanged = Line(br4800, prNone, dbEight, sbOneStopBit);
    // A blank after a comma stays part of the item, so " E", " 7" and " 2" are not taken as E, 7
    // and 2. The line then gets the fallbacks: odd parity, eight data bits, one stop bit.
    QTest::newRow("blanks after commas")
        << QByteArray("Q|R|F|4800, E, 7, 2") << QByteArray("Q") << QByteArray("R")
        << QByteArray("F") << Line(br4800, prOdd, dbEight, sbOneStopBit);
    // The parity letter is matched by case, so "e" ends in the odd fallback, while 7 and 2 are
    // recognised. The blanks around the whole field do no harm.
    QTest::newRow("lower-case parity")
        << QByteArray("Q||| 2400,e,7,2 ") << QByteArray("Q") << QByteArray() << QByteArray()
        << Line(br2400, prOdd, dbSeven, sbTwoStopBits);
    // Items left out after the baud rate get the same fallbacks as unrecognised ones. This differs
    // from a missing settings field, which leaves the parity at none.
    QTest::newRow("baud alone") << QByteArray("Q|||9600") << QByteArray("Q") << QByteArray()
                                << QByteArray() << Line(br9600, prOdd, dbEight, sbOneStopBit);
    QTest::newRow("no settings") << QByteArray("#001XA#002B?#004") << QByteArray("#001XA#002B?#004")
                                 << QByteArray() << QByteArray() << unchanged;
    // Quotation marks keep a bar inside a field and do not become part of the query, while the
    // blanks around the parting bar are dropped.
    QTest::newRow("quoted bar") << QByteArray("\"A|B\" | x") << QByteArray("A|B") << QByteArray("x")
                                << QByteArray() << unchanged;
    // Leading zeros have to survive, which shows that reply and fragment are kept as text and not
    // read as numbers.
    QTest::newRow("none, 2 stop") << QByteArray(" XB#013 | 000123456 | 000 | 2400,N,7,2")
                                  << QByteArray("XB#013") << QByteArray("000123456")
                                  << QByteArray("000")
                                  << Line(br2400, prNone, dbSeven, sbTwoStopBits);
}

// Wraps the value of the row into a file with the single entry P and picks it. QTEST compares with
// the column of the given name, so these strings must match the names in addColumn.
void TestConsole::profileValues()
{
    QFETCH(QByteArray, value);
    TConsoleFixture console({"COM1"}, "[tipus]\r\nP=" + value + "\r\n");
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.PickProfile("P");
    QTEST(form->Query(), "query");
    QTEST(form->TXedit->Text(), "query");
    QTEST(form->Reply(), "reply");
    QTEST(form->Fragment(), "fragment");
    QTEST(console.Device()->Line(), "line");
}

// A file replaces the built-in table as a whole instead of adding to it. The text also covers a
// comment line, a foreign section that must be passed over, a section name in capitals, blanks
// around the equals sign and bare LF line ends.
void TestConsole::iniReplacesBuiltInTable()
{
    TConsoleFixture console({"COM1"},
                            "; own scales\n[other]\nX=1\n[TIPUS]\nAlfa=A\nBeta = B | C\n");
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(ListNames(form->TipusListBox), QStringList({"Alfa", "Beta"}));
}

// A file written by a Linux editor (UTF-8) and one in the code page give the same names, and
// the chosen name reaches the caption whole.
void TestConsole::accentedProfileNames_data()
{
    QTest::addColumn<QByteArray>("ini");
    const QByteArray entry = "=XA#013 | R | F | 9600,N,8,1\r\n";
    QTest::newRow("UTF-8") << QByteArray("[tipus]\r\nMérleg ÁÉŐŰ" + entry);
    // The three bytes of the mark stand directly before the bracket, so they have to be dropped
    // for the section header to be recognised.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF[tipus]\r\nMérleg ÁÉŐŰ" + entry);
    // Only the name needs converting, as the rest is ASCII and has the same bytes in both
    // encodings. In the code page each accented letter is one byte, in UTF-8 two.
    QTest::newRow("code page 1250") << "[tipus]\r\n" + Cp1250("Mérleg ÁÉŐŰ") + entry;
}

void TestConsole::accentedProfileNames()
{
    QFETCH(QByteArray, ini);
    TConsoleFixture console({"COM1"}, ini);
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(ListNames(form->TipusListBox), QStringList{QStringLiteral("Mérleg ÁÉŐŰ")});
    console.ShowAndActivate();
    console.Key(Qt::Key_Return, form->TipusListBox);
    QCOMPARE(form->windowTitle(), QStringLiteral("Skalitor - Mérleg ÁÉŐŰ"));
    // Inside the form the name is held in code page 1250 whatever the encoding of the file was;
    // only the list and the window title carry it as Unicode.
    QCOMPARE(form->ProfileName(), Cp1250("Mérleg ÁÉŐŰ"));
    QCOMPARE(form->BBaud->Caption(), QByteArray("F3 B=9600"));
}

// A "ks.ini" that is there but cannot be read is named with the system's reason; the list
// then holds what could be read (nothing), never the built-in profiles.
void TestConsole::unreadableIniIsReported()
{
    TConsoleFixture console({"COM1"});
    const QString path = QDir(console.Folder()).filePath("ks.ini");
    // A directory with the file's name exists but cannot be read as a file. Unlike removed access
    // rights, this also works when the tests run as root.
    QVERIFY(QDir().mkdir(path));
    // The box opens while Create is still running, so its answer has to be queued beforehand;
    // otherwise nobody would close it and Create would not return.
    console.Boxes().ExpectClose();
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Count(), 1);
    const QString seen = console.Boxes().Seen().value(0);
    const QString start = "Skalitor|" + FromCp1250(Cp1250("A profilfájl (")) + path +
                          FromCp1250(Cp1250(") nem olvasható: "));
    // The reason comes from the system and may differ in wording and language, so the test only
    // asks that more than two characters follow the fixed beginning.
    QVERIFY2(seen.startsWith(start) && seen.size() > start.size() + 2, qPrintable(seen));
    QCOMPARE(form->TipusListBox->count(), 0);
    QVERIFY(form->Port()->Connected());
}

// The example that the package installs is a working profile file: the built-in profiles.
void TestConsole::installedExampleListsTheBuiltInProfiles()
{
    // KS_SOURCE_DIR has to be defined by the build as a string literal, because it is joined to
    // the rest of the path by the preprocessor's literal concatenation.
    QFile example(QStringLiteral(KS_SOURCE_DIR "/packaging/ks.ini.example"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    TConsoleFixture console({"COM1"}, example.readAll());
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(ListNames(form->TipusListBox), QStringList({"Vorex", "Kelda", "Omri", "Tarvento"}));
    console.ShowAndActivate();
    console.PickProfile("Vorex");
    QCOMPARE(console.Device()->Line(), Line(br4800, prEven, dbEight, sbOneStopBit));
    QCOMPARE(form->Reply(), QByteArray("A/B=00123SF"));
}

// A file that lists no profile says so once, naming itself, before the window shows; the
// list is empty and the console works all the same.
void TestConsole::iniWithoutProfilesIsReportedOnce_data()
{
    QTest::addColumn<QByteArray>("ini");
    // An entry that stands before any section header does not count as a profile, even with a
    // valid name and value.
    QTest::newRow("no section") << QByteArray("Vorex=XA\n");
    QTest::newRow("another section") << QByteArray("[other]\r\nVorex=XA/B?#013#010\r\n");
    // Three lines that look like entries or headers but give none: a name without an equals sign,
    // a commented entry and a header without its closing bracket.
    QTest::newRow("lines that are no entries")
        << QByteArray("[tipus]\r\nVorex\r\n;Kelda=XB#013\r\n[tipus\r\n");
    QTest::newRow("empty file") << QByteArray("");
}

void TestConsole::iniWithoutProfilesIsReportedOnce()
{
    QFETCH(QByteArray, ini);
    TConsoleFixture console({"COM1"}, ini);
    const QString told = QStringLiteral("Skalitor|A profilfájlban (%1) nincs egyetlen profil sem.")
                             .arg(QDir(console.Folder()).filePath("ks.ini"));
    // Queued before Create because the report comes during start-up, before the window is shown.
    console.Boxes().ExpectClose();
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Seen(), QStringList{told});
    QCOMPARE(form->TipusListBox->count(), 0);
    QVERIFY(form->Port()->Connected());

    console.ShowAndActivate();
    QCOMPARE(form->Mode(), mdProfileList);
    // Nothing to apply: Enter closes the list as Esc would.
    console.Key(Qt::Key_Return, form->TipusListBox);
    // Enter on an empty list must leave the mode without applying anything, so name and title stay
    // as they were at start-up.
    QCOMPARE(form->Mode(), mdIdle);
    QVERIFY(form->ProfileName().isEmpty());
    QCOMPARE(form->windowTitle(), QString("Skalitor"));

    // A query typed by hand is sent, and the empty list shows again without a word.
    form->TXedit->SetText("XA#013");
    form->TXedit->setFocus();
    console.Key(Qt::Key_Return);
    QCOMPARE(console.Device()->TakeWritten(), QByteArray("XA\r"));
    console.Key(Qt::Key_T);
    QCOMPARE(form->Mode(), mdProfileList);
    // The count is still the one from start-up: opening the empty list again must not repeat the
    // report.
    QCOMPARE(console.Boxes().Count(), 1);
}

// The built-in table, and a file with a profile, even one without a value, start quietly.
void TestConsole::profilesStartWithoutBox_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("names");
    // Without a file the built-in table is in force, which is a normal start and no reason for a
    // box.
    QTest::newRow("no file") << QByteArray() << QStringList{"Vorex", "Kelda", "Omri", "Tarvento"};
    QTest::newRow("one profile") << QByteArray("[tipus]\r\nSolo=XS#013\r\n") << QStringList{"Solo"};
    // The entry X belongs to another section and "note" has no equals sign, so Bare is the only
    // profile. Its empty value still counts, as the report depends on names and not on values.
    QTest::newRow("one profile without a value")
        << QByteArray("[other]\r\nX=1\r\n[tipus]\r\nnote\r\nBare=\r\n") << QStringList{"Bare"};
}

void TestConsole::profilesStartWithoutBox()
{
    QFETCH(QByteArray, ini);
    TConsoleFixture console({"COM1"}, ini);
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Count(), 0);
    QTEST(ListNames(form->TipusListBox), "names");
    console.ShowAndActivate();
    QCOMPARE(form->Mode(), mdProfileList);
    // Counted a second time because showing and activating the window runs further code that could
    // open a box of its own.
    QCOMPARE(console.Boxes().Count(), 0);
}

// Both spellings are listed, but the values are looked up by name without regard to case and the
// later entry wins: choosing "scale" applies the value of "SCALE".
void TestConsole::sameNameInOtherCaseAppliesLaterEntry()
{
    TConsoleFixture console({"COM1"}, "[tipus]\nscale=first\nSCALE=second\n");
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(ListNames(form->TipusListBox), QStringList({"scale", "SCALE"}));
    console.ShowAndActivate();
    console.PickProfile("scale");
    QCOMPARE(form->Query(), QByteArray("second"));
}

// Esc leaves the list without applying a row, although row 0 was selected. As no profile has been
// chosen, the list comes back at the next activation of the window.
void TestConsole::escOnListKeepsNoProfileAndListReturns()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    QCOMPARE(form->Mode(), mdIdle);
    QVERIFY(form->TipusListBox->isHidden());
    QCOMPARE(form->windowTitle(), QString("Skalitor"));
    QVERIFY(form->Reply().isEmpty());
    QVERIFY(form->Fragment().isEmpty());

    // The next time the window becomes active (a box of the program closes) the list is back.
    console.Boxes().ExpectClick("Nem");
    // The focus goes to the query field so that this Esc is handled in idle mode, where it opens a
    // box with a question. "Nem" (no) closes that box and the program goes on.
    form->TXedit->setFocus();
    console.Key(Qt::Key_Escape);
    QVERIFY(console.Boxes().WaitForCount(1));
    // Without a window manager nothing gives the window back its activation; do as one would.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QApplication::setActiveWindow(form);
    QTRY_COMPARE(form->Mode(), mdProfileList);
    QVERIFY(form->TipusListBox->isVisible());
    QCOMPARE(form->TipusListBox->currentRow(), 0);
}

// Shows in which order a profile is applied: name, title and query are set before the line, while
// query field, mode and captions follow only after the line was accepted. A refusal in between
// leaves the second group untouched.
void TestConsole::refusedSettingKeepsListShown()
{
    TConsoleFixture console;
    // The device turns down even parity only, which is the parity Vorex asks for.
    console.Device()->Refuse(prEven);
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    // Kept for comparison, as the field must hold the same text after the refusal.
    const QByteArray fieldBefore = form->TXedit->Text();
    console.Boxes().ExpectClose();
    console.PickProfile("Vorex");

    QVERIFY(console.Boxes().WaitForCount(1));
    QCOMPARE(form->ProfileName(), QByteArray("Vorex"));
    QCOMPARE(form->windowTitle(), QString("Skalitor - Vorex"));
    QCOMPARE(form->Query(), QByteArray("XA/B?#013#010"));
    QCOMPARE(form->TXedit->Text(), fieldBefore);
    QCOMPARE(form->Mode(), mdProfileList);
    QVERIFY(form->TipusListBox->isVisible());
    QCOMPARE(console.Device()->Line().baudRate, br4800);
    // The device still has the parity from before the attempt, in contrast to the port object
    // checked below.
    QCOMPARE(console.Device()->Line().parity, prNone);
    // The port object holds the refused value; the captions were not refreshed.
    QCOMPARE(form->Port()->Parity(), prEven);
    QCOMPARE(form->BParity->Caption(), QByteArray("F4 P=N"));
}

void TestConsole::packetsByGap_data()
{
    // Each chunk has a delay at the same index. A chunk that comes later than the gap opens a new
    // line, any other goes on in the line of its packet.
    QTest::addColumn<int>("gap");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("lastGapPanel");
    // the packet's length with the newest chunk in it
    QTest::addColumn<QByteArray>("lengthPanel");

    QTest::newRow("one chunk") << 100 << QList<int>{2000} << QByteArrayList{"00123\r\n"}
                               << QByteArrayList{"", "00123<cr><lf>"} << QByteArray("2000")
                               << QByteArray("7");
    // The gap panel tells the time before the newest chunk, here 20, while the length panel counts
    // the whole packet: three bytes and then four make 7.
    QTest::newRow("split 20 ms") << 100 << QList<int>{2000, 20} << QByteArrayList{"001", "23\r\n"}
                                 << QByteArrayList{"", "00123<cr><lf>"} << QByteArray("20")
                                 << QByteArray("7");
    // 150 is more than 100, so B starts its own packet and the length starts again with its three
    // bytes.
    QTest::newRow("150 ms at gap 100")
        << 100 << QList<int>{2000, 150} << QByteArrayList{"A\r\n", "B\r\n"}
        << QByteArrayList{"", "A<cr><lf>", "B<cr><lf>"} << QByteArray("150") << QByteArray("3");
    // The same chunks as in the row before, but 150 is within a gap of 200: both stay in one line
    // and the length is 3 + 3 = 6.
    QTest::newRow("150 ms at gap 200")
        << 200 << QList<int>{2000, 150} << QByteArrayList{"A\r\n", "B\r\n"}
        << QByteArrayList{"", "A<cr><lf>B<cr><lf>"} << QByteArray("150") << QByteArray("6");
    // The limit itself still belongs to the packet: only a delay greater than the gap parts two
    // packets.
    QTest::newRow("exactly the gap")
        << 100 << QList<int>{2000, 100} << QByteArrayList{"A", "B"} << QByteArrayList{"", "AB"}
        << QByteArray("100") << QByteArray("2");
}

void TestConsole::packetsByGap()
{
    QFETCH(int, gap);
    QFETCH(QList<int>, delays);
    QFETCH(QByteArrayList, chunks);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    // The rows with the default gap skip the dialog; the others set the gap the way a user does,
    // by a click on the status bar.
    if (gap != form->PacketGap()) {
        // The step is queued first because StatusBarClick returns only after its box is closed;
        // the lambda runs while the box is open.
        console.Boxes().Expect([gap](QWidget *box) {
            auto *field = box->findChild<TCrossEdit *>();
            field->SetText(QByteArray::number(gap));
            TModalDriver::Click(box, "OK");
        });
        form->StatusBarClick();
        QCOMPARE(form->PacketGap(), gap);
    }
    for (int i = 0; i < chunks.size(); ++i)
        console.Receive(chunks[i], delays[i]);
    QTEST(console.PaneLines(), "lines");
    QTEST(console.Panel(pnGap), "lastGapPanel");
    QTEST(console.Panel(pnLength), "lengthPanel");
}

void TestConsole::renderingOfControlBytes()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    // The literal is split after \x02 because a hexadecimal escape takes in every hex digit that
    // follows, so "\x02A" would be read as the single byte 2A. The zero byte is added apart, as a
    // plain literal would end at it.
    console.Receive(QByteArray("\x02"
                               "A\x1b",
                               3) +
                        QByteArray(1, '\0') + "\x7f\xe9\xf5",
                    500);
    // Bytes below 20 hex appear as two capital hex digits in angle brackets. 7F and the bytes
    // above it go to the pane unchanged, as they belong to the code page or are left to the font.
    const QByteArray expected = "<02>A<1B><00>\x7f\xe9\xf5";
    QCOMPARE(console.PaneLines().last(), expected);
    QCOMPARE(console.Panel(pnText), expected);
    // The packet keeps the raw bytes: 02, A, 1B, 00, 7F, E9 and F5 make 7, whatever the length of
    // the shown text.
    QCOMPARE(form->Packet().size(), 7);
    // Proves that the widget's text is decoded by code page 1250: F5 is ő there, while Latin-1
    // would give õ.
    QCOMPARE(form->MAnswer->toPlainText().right(3), QString::fromUtf8("\u007féő"));
}

void TestConsole::paneKeepsFiftyLines()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    for (int i = 1; i <= 49; ++i)
        console.Receive("P" + QByteArray::number(i), 1000);
    QCOMPARE(form->MAnswer->LineCount(), 50); // the empty first line and 49 packets
    console.Receive("new", 1000);
    // At the limit the oldest line goes before the new one is added: 50 - 1 + 1 = 50, so the empty
    // first line is gone and P1 has become the first.
    QCOMPARE(form->MAnswer->LineCount(), 50);
    QCOMPARE(console.PaneLines().first(), QByteArray("P1"));
    QCOMPARE(console.PaneLines().last(), QByteArray("new"));
    // A chunk that continues the packet trims too and goes on at the end of the last line.
    console.Receive("+", 10);
    // The delay of 10 continues the packet, so a line is taken off but none is added: 50 - 1 = 49.
    QCOMPARE(form->MAnswer->LineCount(), 49);
    QCOMPARE(console.PaneLines().first(), QByteArray("P2"));
    QCOMPARE(console.PaneLines().last(), QByteArray("new+"));
}

void TestConsole::clickIntoPaneMidPacket()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.Receive("first", 1000);
    console.Receive("second", 1000);
    console.Receive("12", 1000);
    // The user puts the caret after "fir" while the packet goes on.
    QTextCursor cursor = form->MAnswer->textCursor();
    // One position for the break after the empty first line, then three for "fir".
    cursor.setPosition(1 + 3);
    form->MAnswer->setTextCursor(cursor);
    console.Receive("34", 20);
    // A continuing chunk goes in where the caret stands, so "34" lands inside the old line and
    // "12" stays as it was.
    QCOMPARE(console.PaneLines(), QByteArrayList({"", "fir34st", "second", "12"}));
    console.Receive("next", 1000);
    // A new packet goes to the end of the pane again, wherever the caret was left.
    QCOMPARE(console.PaneLines().last(), QByteArray("next"));
}

void TestConsole::answerModeRepliesOnce()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    // The box offers the query to watch as its first field and the reply as its second; the form's
    // click handler below returns once OK has closed the box.
    console.Boxes().Expect([](QWidget *box) {
        const auto fields = box->findChildren<TCrossEdit *>();
        fields[0]->SetText("XA/B?#013#010");
        fields[1]->SetText("A/B=00123SF");
        TModalDriver::Click(box, "OK");
    });
    form->valaszbtnClick();
    QCOMPARE(form->Mode(), mdAnswer);
    QCOMPARE(form->valaszbtn->Color(), clSkyBlue);
    QVERIFY(form->MAnswer->PaneText().contains(Cp1250("<válaszmód elindítva>")));

    // The query is compared with the packet gathered so far, not with the single chunk. "XA/"
    // alone is no match; with the rest 20 ms later the packet is complete and the reply goes out.
    console.Receive("XA/", 1000);
    QVERIFY(console.Device()->TakeWritten().isEmpty());
    console.Receive("B?\r\n", 20);
    QCOMPARE(console.Device()->TakeWritten(), QByteArray("A/B=00123SF"));
    // The same query again within the gap extends the packet: no second reply.
    console.Receive("XA/B?\r\n", 20);
    QVERIFY(console.Device()->TakeWritten().isEmpty());
    // A query with a tail is not the query.
    console.Receive("XA/B?\r\nX", 1000);
    QVERIFY(console.Device()->TakeWritten().isEmpty());
    // The delay of 1000 starts a fresh packet, which equals the query again and so gets a reply;
    // answer mode is not used up by the first one.
    console.Receive("XA/B?\r\n", 1000);
    QCOMPARE(console.Device()->TakeWritten(), QByteArray("A/B=00123SF"));

    QApplication::setActiveWindow(form); // the desktop hands the window back after the box
    QTRY_VERIFY(form->isActiveWindow());
    // The space bar ends answer mode, which needs the window to be active, hence the wait before
    // it.
    console.Key(Qt::Key_Space);
    QCOMPARE(form->Mode(), mdIdle);
    QVERIFY(form->MAnswer->PaneText().contains(Cp1250("<válaszmód leállítva>")));
}

// An error box opened by the receive path runs its own event loop: bytes that come meanwhile,
// announced or taken in silently, are shown as soon as it closes, without waiting for more.
void TestConsole::bytesDuringAnErrorBoxFollowItsClose_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced") << true;
    QTest::newRow("taken in silently") << false;
}

void TestConsole::bytesDuringAnErrorBoxFollowItsClose()
{
    QFETCH(bool, announced);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.CreateIdle();
    // The reply "#zz" holds an escape without digits, so answering the query Q fails on conversion
    // and opens the error box this test needs.
    console.ExpectValues({"Q", "#zz"});
    form->valaszbtnClick();
    console.Reactivate();
    QCOMPARE(form->Mode(), mdAnswer);
    // Starts as true so that the check further down also fails if the step inside the box never
    // runs.
    bool shownWhileOpen = true;
    console.Boxes().Expect([&](QWidget *box) {
        // Half a second passes while the box is open. It is more than the packet gap, so "late"
        // has to appear as a packet of its own with 500 in the gap panel.
        console.Clock()->Advance(500);
        if (announced)
            console.Device()->Inject("late");
        else
            console.Device()->InjectUnannounced("late");
        // The timer runs in the event loop of the box and gives the receive path 200 ms to show
        // the bytes too early. The pointer is captured by copy because the parameter of the outer
        // lambda is gone when the timer fires; with the box as context, the timer dies with it.
        QTimer::singleShot(200, box, [&, box] {
            shownWhileOpen = form->MAnswer->PaneText().contains("late");
            box->close();
        });
    });
    console.Receive("Q", 1000);
    QVERIFY(console.Boxes().WaitForCount(1));
    QVERIFY(!shownWhileOpen);
    // The line break before "late" shows that it opened a new line. No further bytes are sent, so
    // closing the box alone has to bring it up.
    QTRY_VERIFY_WITH_TIMEOUT(form->MAnswer->PaneText().endsWith("\r\nlate"), 1000);
    QCOMPARE(console.Panel(pnGap), QByteArray("500"));
}

// Only answer mode plays the scale: the watched query that arrives in any other mode is shown
// and never answered.
void TestConsole::queryIsAnsweredOnlyInAnswerMode_data()
{
    QTest::addColumn<TMode>("mode");
    QTest::newRow("idle") << mdIdle;
    QTest::newRow("repeat") << mdRepeat;
    QTest::newRow("profile list") << mdProfileList;
}

void TestConsole::queryIsAnsweredOnlyInAnswerMode()
{
    QFETCH(TMode, mode);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.PickProfile("Vorex");
    QCOMPARE(form->Reply(), QByteArray("A/B=00123SF"));
    // Repeat mode asks for a value in a box, so the answer is queued before the click and the
    // window is activated again afterwards. The idle row needs no step, as choosing the profile
    // already ends in idle mode.
    if (mode == mdRepeat) {
        console.ExpectValues({"100000"});
        form->ismbtnClick();
        console.Reactivate();
    } else if (mode == mdProfileList) {
        form->tipusbtnClick();
    }
    QCOMPARE(form->Mode(), mode);
    // Throws away what was written on the way into the mode, so that the last comparison sees only
    // what the arriving query sets off.
    console.Device()->TakeWritten();
    console.Receive("XA/B?\r\n", 1000);
    QCOMPARE(form->Packet(), QByteArray("XA/B?\r\n"));
    QCOMPARE(console.Device()->TakeWritten(), QByteArray());
}

void TestConsole::lampStates()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    // The device takes two of the four bytes sent below and then stalls, which leads to the notice
    // and to a send that ends incomplete.
    console.Device()->SetWriteLimit(2);
    // a line stalled past a second shows how far the write got, until its time-out
    QString shown;
    // The step only notes down the text and leaves the box open, so SendText returns when the
    // time-out ends the wait.
    console.Boxes().Expect([&shown](QWidget *box) { shown = TModalDriver::Describe(box); });
    form->SendText("abcd");
    QCOMPARE(shown, FromCp1250(Cp1250("Skalitor|A vonal lassan veszi át az adatot: 2 / 4 bájt "
                                      "ment el.\nEsc: a küldés megszakítása.")));
    // An incomplete send switches both colours of the lamp, red for lit and maroon for dark, so
    // the result can still be seen after the lamp has gone out.
    QCOMPARE(form->TxLed->ColorOn(), clRed);
    QCOMPARE(form->TxLed->ColorOff(), clMaroon);
    QVERIFY(form->TxLed->LedOn());
    QTRY_VERIFY(!form->TxLed->LedOn()); // dark red afterwards
    QCOMPARE(form->TxLed->ColorOff(), clMaroon);

    // -1 lifts the limit. The next complete send has to bring back lime and green, which shows
    // that the red does not stick.
    console.Device()->SetWriteLimit(-1);
    form->SendText("ok");
    QCOMPARE(form->TxLed->ColorOn(), clLime);
    QCOMPARE(form->TxLed->ColorOff(), clGreen);
    QTRY_VERIFY(!form->TxLed->LedOn());
    // Nothing to send: the lamp does not change.
    const int switches = form->TxLed->NumSwitch();
    form->SendText(QByteArray());
    QCOMPARE(form->TxLed->NumSwitch(), switches);
}

void TestConsole::failingWriteReportsAndLeavesLampLit()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.Device()->SetWriteFailure(true);
    form->TXedit->SetText("X");
    console.Boxes().ExpectClose();
    // The click is queued so that it runs from the event loop, where the failure is turned into a
    // box. A direct call of the handler would pass the exception on to the test, as in
    // sendSkipsBlankField.
    QMetaObject::invokeMethod(form->TxBtn, "click", Qt::QueuedConnection);
    QVERIFY(console.Boxes().WaitForCount(1));
    QVERIFY(form->TxLed->LedOn());
    QCOMPARE(form->TxLed->ColorOn(), clLime);
    // qWait keeps the event loop running, so a pending switch-off would take effect here; the lamp
    // must still be lit afterwards.
    QTest::qWait(250);
    QVERIFY(form->TxLed->LedOn());
}

void TestConsole::noSerialPortEndsProgram()
{
    // The type is written out so that the empty list means a machine without ports and not the
    // default with COM1.
    TConsoleFixture console(QList<QByteArray>{});
    console.Boxes().ExpectClose();
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Seen(),
             QStringList({"Skalitor|" + FromCp1250(Cp1250("A gépben nincs soros port!"))}));
    // The end of the program is recorded in the form instead of ending the process, so the test
    // can go on and check it.
    QVERIFY(form->Terminated());
}

void TestConsole::busyPortsAreSkipped()
{
    TConsoleFixture console({"COM1", "COM2"});
    // A second port object on the same registry plays the other program. It opens COM1 before
    // Create, so the start-up search finds that port taken and goes on to COM2.
    TVirtualComPort other(console.Registry());
    other.SetPort("COM1");
    other.Open();
    console.Boxes().ExpectClose();
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Seen(),
             QStringList({"Skalitor|" +
                          FromCp1250(Cp1250("A soros portot (COM1) más alkalmazás használja."))}));
    QVERIFY(!form->Terminated());
    // The index counts from one, so COM2 as the second port has index 2.
    QCOMPARE(form->PortIndex(), 2);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    QVERIFY(form->Port()->Connected());
}

// Each port that does not open is reported by its cause: missing, denied (naming the group
// that may open it), or held by another program; the next port is tried.
void TestConsole::portFailuresTellTheirCause_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray("missing")
                             << QStringLiteral("A soros port (COM2) nem található.");
    QTest::newRow("denied") << QByteArray("denied")
                            << QStringLiteral("A soros portot (COM2) nem nyithatod meg: csak a "
                                              "dialout csoport tagjai használhatják.");
    // The Hungarian article depends on the sound that follows: "a dialout" but "az uucp", so the
    // message has to look at the first letter of the group name.
    QTest::newRow("denied, vowel") << QByteArray("denied uucp")
                                   << QStringLiteral("A soros portot (COM2) nem nyithatod meg: "
                                                     "csak az uucp csoport tagjai használhatják.");
    QTest::newRow("busy") << QByteArray("busy")
                          << QStringLiteral("A soros portot (COM2) más alkalmazás használja.");
}

void TestConsole::portFailuresTellTheirCause()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, message);
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.CreateIdle();
    // Declared outside the branches because the port has to stay open until the end of the test;
    // inside the last branch it would be released before F2 is pressed.
    TVirtualComPort other(console.Registry());
    if (fault == "missing") {
        // listed with --port: a port list of the machine no longer offers a missing device
        static_cast<TVirtualComPort *>(form->Port())->SetGivenPorts({"COM1", "COM2"});
        console.Registry().Remove("COM2");
    } else if (fault.startsWith("denied")) {
        console.Device("COM2")->Deny(fault == "denied" ? "dialout" : "uucp");
    } else {
        other.SetPort("COM2");
        other.Open();
    }
    console.Boxes().ExpectClose();
    // F2 tries COM2, fails and reports the cause. The search then goes round to COM1, which is
    // open again at the end with index 1.
    console.Key(Qt::Key_F2);
    QCOMPARE(console.Boxes().Seen(), QStringList{"Skalitor|" + message});
    QCOMPARE(form->PortIndex(), 1);
    QVERIFY(form->Port()->Connected());
}

void TestConsole::allPortsBusyEndsProgram()
{
    TConsoleFixture console({"COM1"});
    TVirtualComPort other(console.Registry());
    other.SetPort("COM1");
    other.Open();
    // Two boxes come one after the other, the busy port and then the end of the program, and each
    // queued step serves a single box.
    console.Boxes().ExpectClose();
    console.Boxes().ExpectClose();
    TKS_MAINFORM *form = console.Create();
    QCOMPARE(console.Boxes().Count(), 2);
    QVERIFY(console.Boxes().Seen().last().endsWith(
        FromCp1250(Cp1250("Nincs elérhető szabad port,\r\nezért a program futása befejeződik."))));
    QVERIFY(form->Terminated());
}

void TestConsole::settingsKeysStepCycles()
{
    TConsoleFixture console({"COM1", "COM2"});
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    // Closes the list first, as the settings keys are tried here in idle mode with the focus in
    // the query field.
    console.Key(Qt::Key_Escape, form->TipusListBox);
    form->TXedit->setFocus();
    // The steps build on each other, starting from 4800, N, 8, 1. The baud rate goes to 9600 and
    // then round to 110, parity from none to odd, the data bits from 8 to 7, and the stop bits to
    // 2 and back to 1.
    const struct {
        Qt::Key key;
        QByteArray caption;
    } steps[] = {{Qt::Key_F3, "F3 B=9600"}, {Qt::Key_F3, "F3 B=110"}, {Qt::Key_F4, "F4 P=O"},
                 {Qt::Key_F5, "F5 H=7"},    {Qt::Key_F6, "F6 S=2"},   {Qt::Key_F6, "F6 S=1"}};
    for (const auto &step : steps) {
        console.Key(step.key);
        QVERIFY(Captions(form).contains(step.caption));
    }
    QCOMPARE(console.Device("COM1")->Line(), Line(br110, prOdd, dbSeven, sbOneStopBit));
    // F2 moves to the next port, which gets the settings in force.
    console.Key(Qt::Key_F2);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM2"));
    // The old port must be given up when the new one is taken, or another program could not open
    // it.
    QVERIFY(!console.Device("COM1")->Claimed());
    QCOMPARE(console.Device("COM2")->Line(), Line(br110, prOdd, dbSeven, sbOneStopBit));
    // From the last port F2 goes round to the first.
    console.Key(Qt::Key_F2);
    QCOMPARE(form->BPort->Caption(), QByteArray("F2 COM1"));
}

void TestConsole::lineSignalLamps()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    QVERIFY(!form->ctsLed->LedOn());
    console.Device()->SetCts(true);
    // RLSD is the Windows name for the carrier detect signal, so it is the DCD lamp that has to
    // follow it.
    console.Device()->SetRlsd(true);
    QTRY_VERIFY(form->ctsLed->LedOn());
    QTRY_VERIFY(form->dcdLed->LedOn());
    // Checked only after the other two lamps have changed: by then the form has taken in the
    // signals, so a dark DSR lamp means something.
    QVERIFY(!form->dsrled->LedOn());
    console.Device()->SetDsr(true);
    console.Device()->SetCts(false);
    QTRY_VERIFY(form->dsrled->LedOn());
    QTRY_VERIFY(!form->ctsLed->LedOn());
}

// keyClicks sends a press and a release for each letter. The press puts the letter into the field
// and the release runs the command, so typing "cat" does both: C clears the pane, A changes
// nothing here and T opens the list.
void TestConsole::typingCatRunsCommandsOnRelease()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    console.Receive("old", 1000);
    form->TXedit->setFocus();
    QTest::keyClicks(form->TXedit, "ca");
    QCOMPARE(console.PaneLines(), QByteArrayList({"", ""})); // C cleared the pane
    QCOMPARE(form->Mode(), mdIdle);
    QTest::keyClicks(form->TXedit, "t");
    QCOMPARE(form->Mode(), mdProfileList); // T showed the list
    QCOMPARE(form->TXedit->Text(), QByteArray("cat"));
}

// Ctrl and Alt combinations belong to the focused control: Ctrl+C copies the selected bytes
// and leaves the pane as it is, Alt+S and Ctrl+T start nothing. Shift does not count.
void TestConsole::combinedKeysAreNoCommands_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ctrlLetGoFirst");
    QTest::addColumn<TMode>("modeAfter");
    QTest::addColumn<bool>("paneKept");
    QTest::newRow("Ctrl+C copies")
        << int(Qt::Key_C) << int(Qt::ControlModifier) << false << mdIdle << true;
    // Here the release arrives without a modifier and looks like a plain C. It must still not
    // clear the pane, so the modifiers at the press count too.
    QTest::newRow("Ctrl let go before C")
        << int(Qt::Key_C) << int(Qt::ControlModifier) << true << mdIdle << true;
    QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier) << false << mdIdle << true;
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << int(Qt::ControlModifier) << false << mdIdle
                            << true;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << false << mdIdle << true;
    QTest::newRow("Shift+T shows the list")
        << int(Qt::Key_T) << int(Qt::ShiftModifier) << false << mdProfileList << true;
    // Shift does not turn the key into a combination: the letter acts as the plain command, hence
    // the pane is expected to lose its text.
    QTest::newRow("Shift+C clears")
        << int(Qt::Key_C) << int(Qt::ShiftModifier) << false << mdIdle << false;
}

void TestConsole::combinedKeysAreNoCommands()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, ctrlLetGoFirst);
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    console.Receive("A/B=00123SF", 1000);
    // The clipboard is shared beyond this test, so old text in it could make the copy check pass
    // by chance.
    QApplication::clipboard()->clear();
    form->MAnswer->setFocus();
    form->MAnswer->selectAll();
    const auto keyModifiers = Qt::KeyboardModifiers(modifiers);
    QTest::keyPress(form->MAnswer, Qt::Key(key), keyModifiers);
    // Press and release are sent apart so that a row can let go of Ctrl before the letter.
    QTest::keyRelease(form->MAnswer, Qt::Key(key), ctrlLetGoFirst ? Qt::NoModifier : keyModifiers);
    QTEST(form->Mode(), "modeAfter");
    QTEST(console.PaneLines() == QByteArrayList({"", "A/B=00123SF"}), "paneKept");
    // Only the Ctrl+C rows look at the clipboard. The copied text starts with a line break because
    // the selection takes in the empty first line of the pane.
    if (key == Qt::Key_C && modifiers == Qt::ControlModifier)
        QCOMPARE(QApplication::clipboard()->text(), QString("\nA/B=00123SF"));
}

// Enter could reach both the focused button and the form's own handling of the key. The written
// bytes must be a single "Q", not "QQ".
void TestConsole::enterOnSendButtonSendsOnce()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    console.ShowAndActivate();
    console.Key(Qt::Key_Escape, form->TipusListBox);
    form->TXedit->SetText("Q");
    form->TxBtn->setFocus();
    console.Key(Qt::Key_Return);
    QCOMPARE(console.Device()->TakeWritten(), QByteArray("Q"));
}

void TestConsole::sendSkipsBlankField()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    form->TXedit->SetText("   ");
    form->TxBtnClick();
    QVERIFY(console.Device()->TakeWritten().isEmpty());
    // The outer blanks are sent along, as only a field of nothing but blanks is skipped. #066 is
    // the decimal code of B.
    form->TXedit->SetText(" a#066 ");
    form->TxBtnClick();
    QCOMPARE(console.Device()->TakeWritten(), QByteArray(" aB "));
    // A bad escape sends nothing and reports the conversion message.
    form->TXedit->SetText("#13 a");
    QVERIFY_THROWS_EXCEPTION(EConvertError, form->TxBtnClick());
    QVERIFY(console.Device()->TakeWritten().isEmpty());
}

void TestConsole::endlessPacketStaysBounded()
{
    TConsoleFixture console;
    TKS_MAINFORM *form = console.Create();
    const QByteArray chunk(1000, 'x');
    console.Receive(chunk, 1000);
    // Four chunks 10 ms apart continue the first, which makes one packet of 5000 bytes.
    for (int i = 0; i < 4; ++i)
        console.Receive(chunk, 10);
    // The packet's own line holds PacketCap bytes; the rest goes on in short lines.
    QList<int> sizes;
    for (const QByteArray &line : console.PaneLines().mid(1))
        sizes << line.size();
    const int endless = TKS_MAINFORM::EndlessLineBytes;
    const int rest = 5000 - TKS_MAINFORM::PacketCap;
    QList<int> expected{TKS_MAINFORM::PacketCap};
    // Builds the expected lines for what goes beyond the cap: full lines of EndlessLineBytes and a
    // shorter last one. The short lines are filled across chunk borders, so the sizes depend only
    // on the total.
    for (int done = 0; done < rest; done += endless)
        expected << std::min(endless, rest - done);
    QCOMPARE(sizes, expected);

    for (int i = 0; i < 16; ++i)
        console.Receive(chunk, 10);
    QCOMPARE(form->Packet().size(), TKS_MAINFORM::PacketCap);
    QCOMPARE(console.Panel(pnText).size(), TKS_MAINFORM::PacketCap);
    // Packet and text panel stop growing at the cap, but the length goes on counting: 5 + 16
    // chunks of 1000 bytes make 21000.
    QCOMPARE(console.Panel(pnLength), QByteArray::number(21 * 1000));
    // The pane keeps its limit also while one chunk adds several lines.
    QCOMPARE(form->MAnswer->LineCount(), TKS_MAINFORM::PaneLineLimit);
    // By now the long line with the start of the packet has been trimmed off the top, so what is
    // left are lines of at most EndlessLineBytes.
    const QByteArrayList lines = console.PaneLines();
    for (const QByteArray &line : lines)
        QVERIFY(line.size() <= endless);
    QCOMPARE(lines.last().size(), (21000 - TKS_MAINFORM::PacketCap) % endless);
}

// Supplies a main with a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"
