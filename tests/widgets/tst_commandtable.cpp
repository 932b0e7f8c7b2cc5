// Every command in every mode, as one table walked against the window. Each cell starts a
// fresh console on the virtual line, puts it into the mode as a technician does, gives the
// command, answers the box it opens, and compares what the technician can see before and
// after: the mode, the highlighted button, the list, the pane, the transmit field, the port
// and the captions of the settings buttons, the bytes written, the packet gap, the boxes
// shown and whether the program ended.

#include "window/AnswerPane.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "platform/Colors.h"
#include "support/ConsoleFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMap>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <iterator>

namespace {

// What a command does in a mode; everything but Nothing and Stops is the command acting.
enum TOutcome {
    Nothing,
    Stops, // repeat and answer end at once, the scan at the end of its combination
    Sends, // the transmit field goes out
    AsksToQuit,
    ClearsPane,
    ShowsList,
    PicksProfile, // applies the selected profile and closes the list
    ClosesList,   // without applying
    StartsScan,
    StartsRepeat,
    StartsAnswer,
    NextPort,
    NextBaud,
    NextParity,
    NextDataBits,
    NextStopBits,
    SetsGap,
    ChoosesPort, // the port chooser, «COM2» picked
};

enum TGesture { ByKey, ByLeftClick, ByRightClick };

struct TCommand {
    const char *name;
    TGesture gesture;
    Qt::Key key;                // ByKey
    Qt::KeyboardModifiers held; // ByKey: held down with the key
    const char *control;        // the clicked control's object name
};

constexpr TCommand Key(const char *name, Qt::Key key, Qt::KeyboardModifiers held = {})
{
    return {name, ByKey, key, held, nullptr};
}

constexpr TCommand Click(const char *name, const char *control)
{
    return {name, ByLeftClick, Qt::Key_unknown, {}, control};
}

constexpr TCommand RightClick(const char *name, const char *control)
{
    return {name, ByRightClick, Qt::Key_unknown, {}, control};
}

struct TRow {
    TCommand command;
    TOutcome in[5]; // by mode: idle, profile list, scan, repeat, answer
};

// clang-format off
const TRow Table[] = {
    // command                                       idle          profile list  scan     repeat   answer
    {Key("Enter", Qt::Key_Return),                  {Sends,        PicksProfile, Nothing, Stops,   Stops}},
    {Key("Esc", Qt::Key_Escape),                    {AsksToQuit,   ClosesList,   Stops,   Stops,   Stops}},
    {Key("C", Qt::Key_C),                           {ClearsPane,   Nothing,      Nothing, Stops,   Stops}},
    {Key("S", Qt::Key_S),                           {StartsScan,   Nothing,      Nothing, Stops,   Stops}},
    {Key("T", Qt::Key_T),                           {ShowsList,    Nothing,      Nothing, Stops,   Stops}},
    {Key("F2", Qt::Key_F2),                         {NextPort,     Nothing,      Nothing, Stops,   Stops}},
    {Key("F3", Qt::Key_F3),                         {NextBaud,     Nothing,      Nothing, Stops,   Stops}},
    {Key("F4", Qt::Key_F4),                         {NextParity,   Nothing,      Nothing, Stops,   Stops}},
    {Key("F5", Qt::Key_F5),                         {NextDataBits, Nothing,      Nothing, Stops,   Stops}},
    {Key("F6", Qt::Key_F6),                         {NextStopBits, Nothing,      Nothing, Stops,   Stops}},
    {Key("X", Qt::Key_X),                           {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("F7", Qt::Key_F7),                         {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Space", Qt::Key_Space),                   {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Ctrl+C", Qt::Key_C, Qt::ControlModifier), {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Ctrl alone", Qt::Key_Control),            {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Alt alone", Qt::Key_Alt),                 {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Shift+X", Qt::Key_X, Qt::ShiftModifier),  {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Key("Shift alone", Qt::Key_Shift),             {Nothing,      Nothing,      Nothing, Stops,   Stops}},
    {Click("click on CLS", "CLSButton"),            {ClearsPane,   Nothing,      Nothing, Nothing, Nothing}},
    {Click("click on Scan", "scanbtn"),             {StartsScan,   Nothing,      Stops,   Nothing, Nothing}},
    {Click("click on Ismétlés", "ismbtn"),          {StartsRepeat, Nothing,      Nothing, Stops,   Nothing}},
    {Click("click on Válasz", "valaszbtn"),         {StartsAnswer, Nothing,      Nothing, Nothing, Stops}},
    {Click("click on Típus", "tipusbtn"),           {ShowsList,    PicksProfile, Nothing, Nothing, Nothing}},
    {Click("click on Küldés", "TxBtn"),             {Sends,        Nothing,      Nothing, Nothing, Nothing}},
    {Click("click on BPort", "BPort"),              {NextPort,     NextPort,     NextPort,     NextPort,     NextPort}},
    {Click("click on BBaud", "BBaud"),              {NextBaud,     NextBaud,     NextBaud,     NextBaud,     NextBaud}},
    {Click("click on BParity", "BParity"),          {NextParity,   NextParity,   NextParity,   NextParity,   NextParity}},
    {Click("click on BLength", "BLength"),          {NextDataBits, NextDataBits, NextDataBits, NextDataBits, NextDataBits}},
    {Click("click on BStop", "BStop"),              {NextStopBits, NextStopBits, NextStopBits, NextStopBits, NextStopBits}},
    {Click("click on the status bar", "StatusBar"), {SetsGap,      SetsGap,      SetsGap,      SetsGap,      SetsGap}},
    {RightClick("port chooser", "BPort"),           {ChoosesPort,  ChoosesPort,  ChoosesPort,  ChoosesPort,  ChoosesPort}},
};
// clang-format on

const char *const ModeNames[] = {"idle", "profile list", "scan", "repeat", "answer"};

// The transmit field of every cell, and what the profile picked at start («Omri») puts there.
constexpr char Field[] = "Q";
constexpr char OmriQuery[] = "#001XA#002B?#004";

// The values that start a mode from its box. The scan never finds (no fragment) and waits
// briefly; the repeat interval is long enough that no tick falls into a cell.
constexpr char ScanValues[] = "|100|30";
constexpr char RepeatValues[] = "100000";
constexpr char AnswerValues[] = "Q|R";

// What the technician sees, field by field, as code page 1250 text; every view has every
// field.
using TView = QMap<QByteArray, QByteArray>;

void Add(QByteArray &lines, const QByteArray &line)
{
    lines += lines.isEmpty() ? line : "\n" + line;
}

constexpr const char *Ports[] = {"COM1", "COM2"};

QByteArray Written(const TConsoleFixture &console)
{
    QByteArray written;
    for (const char *port : Ports)
        written += console.Device(port)->Written();
    return written;
}

TView Observe(TConsoleFixture &console)
{
    TKS_MAINFORM *form = console.Form();
    QByteArray highlighted;
    for (const TSquareButton *button :
         {form->CLSButton, form->scanbtn, form->ismbtn, form->valaszbtn, form->tipusbtn}) {
        if (button->Color() == clSkyBlue)
            Add(highlighted, button->objectName().toLatin1());
    }
    QByteArray claimed;
    for (const char *port : Ports) {
        if (console.Device(port)->Claimed())
            Add(claimed, port);
    }
    // a box by its title and its question
    QByteArray boxes;
    for (const QString &box : console.Boxes().Seen())
        Add(boxes, ToCp1250(box.section(QLatin1Char('|'), 0, 1)));
    TView view{{"mode", ModeNames[form->Mode()]},
               {"highlighted", highlighted},
               {"list", form->TipusListBox->isVisible() ? "shown" : "hidden"},
               {"pane", form->MAnswer->PaneText()},
               {"field", form->TXedit->Text()},
               {"claimed", claimed},
               {"written", Written(console)},
               {"gap", QByteArray::number(form->PacketGap())},
               {"boxes", boxes},
               {"ended", form->Terminated() ? "yes" : "no"}};
    for (const TSelButton *button :
         {form->BPort, form->BBaud, form->BParity, form->BLength, form->BStop})
        view.insert(button->objectName().toLatin1(), button->Caption());
    return view;
}

// What a running scan changes by itself whenever the event loop runs.
QSet<QByteArray> ScanDriven()
{
    return {"BBaud", "BParity", "BLength", "BStop", "written"};
}

// The entry of a table whose field holds the key, if any.
template <typename TItem, size_t N, typename TKey>
const TItem *Find(const TItem (&table)[N], TKey TItem::*field, TKey key)
{
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const TItem &entry) { return entry.*field == key; });
    return found == std::end(table) ? nullptr : found;
}

// How an acting command shows, and the box it opens with its answer.
struct TEffect {
    TOutcome outcome;
    const char *box;    // "title|question" of the box it opens
    const char *button; // the box's answer: a button,
    const char *values; // or these values ("|"-separated), confirmed
    void (*expect)(TView &view);
    const char *changes; // a field that must take another value, whichever
};

const TEffect Effects[] = {
    {Nothing, nullptr, nullptr, nullptr, [](TView &) {}, nullptr},
    {Sends, nullptr, nullptr, nullptr, [](TView &view) { view["written"] += Field; }, nullptr},
    {AsksToQuit, "Skalitor|Kilépsz a programból?", "Nem", nullptr, [](TView &) {}, nullptr},
    {ClearsPane, nullptr, nullptr, nullptr, [](TView &view) { view["pane"] = "\r\n"; }, nullptr},
    {ShowsList, nullptr, nullptr, nullptr,
     [](TView &view) {
         view["mode"] = ModeNames[mdProfileList];
         view["highlighted"] = "tipusbtn";
         view["list"] = "shown";
     },
     nullptr},
    {PicksProfile, nullptr, nullptr, nullptr,
     [](TView &view) {
         view["mode"] = ModeNames[mdIdle];
         view["highlighted"] = "";
         view["list"] = "hidden";
         view["field"] = OmriQuery;
     },
     nullptr},
    {ClosesList, nullptr, nullptr, nullptr,
     [](TView &view) {
         view["mode"] = ModeNames[mdIdle];
         view["highlighted"] = "";
         view["list"] = "hidden";
     },
     nullptr},
    {StartsScan, "scan paraméterek|keresett válaszrészlet:", nullptr, ScanValues,
     [](TView &view) {
         view["mode"] = ModeNames[mdScan];
         view["highlighted"] = "scanbtn";
         view["pane"] += Cp1250("\r\n<scan indítása>\r\n");
     },
     nullptr},
    {StartsRepeat, "ismétlés|az ismételt küldés ideje (ms):", nullptr, RepeatValues,
     [](TView &view) {
         view["mode"] = ModeNames[mdRepeat];
         view["highlighted"] = "ismbtn";
     },
     nullptr},
    {StartsAnswer, "válasz|a figyelt kérdés:", nullptr, AnswerValues,
     [](TView &view) {
         view["mode"] = ModeNames[mdAnswer];
         view["highlighted"] = "valaszbtn";
         view["pane"] += Cp1250("<válaszmód elindítva>\r\n");
     },
     nullptr},
    {NextPort, nullptr, nullptr, nullptr,
     [](TView &view) {
         view["claimed"] = "COM2";
         view["BPort"] = "F2 COM2";
     },
     nullptr},
    {NextBaud, nullptr, nullptr, nullptr, [](TView &) {}, "BBaud"},
    {NextParity, nullptr, nullptr, nullptr, [](TView &) {}, "BParity"},
    {NextDataBits, nullptr, nullptr, nullptr, [](TView &) {}, "BLength"},
    {NextStopBits, nullptr, nullptr, nullptr, [](TView &) {}, "BStop"},
    {SetsGap, "|a csomag ideje (ms):", nullptr, "250", [](TView &view) { view["gap"] = "250"; },
     nullptr},
    {ChoosesPort, "Skalitor|Ezen a gépen elérhető portok:", "COM2", nullptr,
     [](TView &view) {
         view["claimed"] = "COM2";
         view["BPort"] = "F2 COM2";
     },
     nullptr},
};

// How each mode stops: the line it leaves in the pane, and whether at once.
struct TStop {
    TMode mode;
    const char *message;
    bool atOnce;
};

const TStop Stopping[] = {
    {mdScan, "<scan megszakítva>\r\n", false},
    {mdRepeat, "", true},
    {mdAnswer, "<válaszmód leállítva>\r\n", true},
};

void ExpectStopped(TView &view, const TStop &stop)
{
    view["mode"] = ModeNames[mdIdle];
    view["highlighted"] = "";
    view["pane"] += Cp1250(stop.message);
}

// The mode's button, and the values its box is confirmed with.
struct TEntry {
    TMode mode;
    const char *button;
    const char *values;
};

const TEntry Entries[] = {
    {mdProfileList, "tipusbtn", nullptr},
    {mdScan, "scanbtn", ScanValues},
    {mdRepeat, "ismbtn", RepeatValues},
    {mdAnswer, "valaszbtn", AnswerValues},
};

void ClickOn(TKS_MAINFORM *form, const char *control, Qt::MouseButton button)
{
    QTest::mouseClick(form->findChild<QWidget *>(QString::fromLatin1(control)), button, {},
                      QPoint(5, 5));
}

// An idle console goes into a mode as a technician takes it there: the mode's button, its
// box confirmed. Keys then go to the pane, or to the list that the profile list focuses.
bool EnterMode(TConsoleFixture &console, TMode mode)
{
    TKS_MAINFORM *form = console.Form();
    if (const TEntry *entry = Find(Entries, &TEntry::mode, mode)) {
        if (entry->values)
            console.ExpectValues(QByteArray(entry->values).split('|'));
        ClickOn(form, entry->button, Qt::LeftButton);
        if (entry->values)
            console.Reactivate();
    }
    if (mode != mdProfileList)
        form->MAnswer->setFocus();
    return form->Mode() == mode;
}

// Ctrl, Alt and Shift, as keys and as what they hold down.
Qt::KeyboardModifiers Holds(Qt::Key key)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
    } modifierKeys[] = {{Qt::Key_Shift, Qt::ShiftModifier},
                        {Qt::Key_Control, Qt::ControlModifier},
                        {Qt::Key_Alt, Qt::AltModifier}};
    for (const auto &entry : modifierKeys) {
        if (entry.key == key)
            return entry.modifier;
    }
    return Qt::NoModifier;
}

// A key with modifiers, as the X server tells it: the modifier keys go down first and up
// last, and each event carries the modifiers that were down before it, so that a modifier
// key's own release carries its modifier. Each event goes where the focus is by then.
void Chord(QWidget *window, Qt::Key key, Qt::KeyboardModifiers held)
{
    QList<Qt::Key> keys;
    for (const Qt::Key modifierKey : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt}) {
        if (held & Holds(modifierKey))
            keys << modifierKey;
    }
    keys << key;
    Qt::KeyboardModifiers down;
    const auto send = [&](QEvent::Type type, Qt::Key code) {
        QKeyEvent event(type, code, down);
        QWidget *focus = QApplication::focusWidget();
        QApplication::sendEvent(focus ? focus : window, &event);
    };
    for (const Qt::Key code : keys) {
        send(QEvent::KeyPress, code);
        down |= Holds(code);
    }
    for (auto code = keys.crbegin(); code != keys.crend(); ++code) {
        send(QEvent::KeyRelease, *code);
        down &= ~Holds(*code);
    }
}

void Give(TConsoleFixture &console, const TCommand &command)
{
    switch (command.gesture) {
    case ByKey:
        if (command.held == Qt::NoModifier && Holds(command.key) == Qt::NoModifier)
            console.Key(command.key);
        else
            Chord(console.Form(), command.key, command.held);
        return;
    case ByLeftClick:
        ClickOn(console.Form(), command.control, Qt::LeftButton);
        return;
    case ByRightClick:
        ClickOn(console.Form(), command.control, Qt::RightButton);
        return;
    }
}

QString Shown(const QByteArray &value)
{
    QString text = FromCp1250(value);
    text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), "\\n");
    return QStringLiteral("«%1»").arg(text);
}

// The fields that differ from what was expected; `changes` must differ from `before` instead.
QStringList Differences(const TView &before, const TView &expected, const TView &seen,
                        const QByteArray &changes, const QSet<QByteArray> &ignored)
{
    QStringList faults;
    for (auto field = expected.cbegin(); field != expected.cend(); ++field) {
        const QByteArray value = seen.value(field.key());
        if (ignored.contains(field.key()))
            continue;
        if (field.key() == changes && value == before.value(field.key()))
            faults << QStringLiteral("%1 stayed %2").arg(field.key(), Shown(value));
        else if (field.key() != changes && value != field.value())
            faults << QStringLiteral("%1 is %2, not %3")
                          .arg(field.key(), Shown(value), Shown(field.value()));
    }
    return faults;
}

int Sent(const TConsoleFixture &console)
{
    return int(Written(console).count(Field));
}

// A scan that was asked to stop ends with its combination; any other goes on with the next.
QStringList FollowScan(TConsoleFixture &console, const TView &before, const TStop *stop)
{
    TKS_MAINFORM *form = console.Form();
    if (stop) {
        if (!QTest::qWaitFor([form] { return form->Mode() != mdScan; }, 3000))
            return {QStringLiteral("the scan did not stop")};
        TView expected = before;
        ExpectStopped(expected, *stop);
        return Differences(before, expected, Observe(console), QByteArray(), ScanDriven());
    }
    const int sent = Sent(console);
    const bool moved =
        QTest::qWaitFor([&] { return form->Mode() != mdScan || Sent(console) > sent; }, 3000);
    if (!moved || form->Mode() != mdScan)
        return {QStringLiteral("the scan did not go on")};
    return {};
}

// Gives the command to a console in `mode`: what went otherwise than `outcome`.
QStringList Judge(TConsoleFixture &console, const TCommand &command, TMode mode, TOutcome outcome)
{
    const TStop *stop = outcome == Stops ? Find(Stopping, &TStop::mode, mode) : nullptr;
    const TEffect *effect = outcome == Stops ? nullptr : Find(Effects, &TEffect::outcome, outcome);
    if (!stop && !effect)
        return {QStringLiteral("the table tells an outcome that this mode cannot have")};
    if (effect && effect->button)
        console.Boxes().ExpectClick(QString::fromUtf8(effect->button));
    else if (effect && effect->values)
        console.ExpectValues(QByteArray(effect->values).split('|'));

    const TView before = Observe(console);
    Give(console, command);
    const TView seen = Observe(console);

    TView expected = before;
    QByteArray changes;
    if (effect) {
        effect->expect(expected);
        if (effect->box)
            Add(expected["boxes"], Cp1250(effect->box));
        changes = effect->changes;
    } else if (stop->atOnce) {
        ExpectStopped(expected, *stop);
    }
    // While a box is open the event loop runs, and so does the scan.
    const bool scanRan = mode == mdScan && seen.value("boxes") != before.value("boxes");
    const QStringList faults =
        Differences(before, expected, seen, changes, scanRan ? ScanDriven() : QSet<QByteArray>());
    if (faults.isEmpty() && expected.value("mode") == ModeNames[mdScan])
        return FollowScan(console, before, stop);
    return faults;
}

QStringList RunCell(const TCommand &command, TMode mode, TOutcome outcome)
{
    TConsoleFixture console({Ports[0], Ports[1]});
    TKS_MAINFORM *form = console.CreateIdle();
    form->TXedit->SetText(Field);
    console.Receive("old", 1000);
    const QStringList faults = EnterMode(console, mode)
                                   ? Judge(console, command, mode, outcome)
                                   : QStringList{QStringLiteral("the mode was not entered")};
    return faults + console.Boxes().TakeLeftovers();
}

} // namespace

class TestCommandTable : public QObject {
    Q_OBJECT
private slots:
    void everyCommandInEveryMode();
};

void TestCommandTable::everyCommandInEveryMode()
{
    QStringList wrong;
    for (const TRow &row : Table) {
        for (const TMode mode : {mdIdle, mdProfileList, mdScan, mdRepeat, mdAnswer}) {
            const QStringList faults = RunCell(row.command, mode, row.in[mode]);
            for (const QString &fault : faults)
                wrong << QStringLiteral("%1 × %2: %3")
                             .arg(QLatin1String(ModeNames[mode]),
                                  QString::fromUtf8(row.command.name), fault);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
