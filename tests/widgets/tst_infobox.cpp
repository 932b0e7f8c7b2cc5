/*
 * Exercises the modal value-editing box by driving it the way a user would. A test first hands
 * WhenModalShown a lambda, then calls EditValues or TInfoBox::ShowValues, which blocks until the
 * box ends; the lambda runs inside that call, works the fields with Type, Press and Empty, and
 * finishes by closing or confirming the box. What the lambda sees is copied into locals of the
 * test and compared after the call returns, because a failing QCOMPARE inside a lambda would leave
 * the lambda and not the test. Edited variables are passed by address, so they are declared in the
 * test and outlive the box.
 */
#include "dialogs/infoBox.h"

#include "ModalDriver.h"
#include "PicturePixels.h"
#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "platform/CodePage1250.h"
#include "support/ScreensDir.h"
#include "text/ConvertError.h"

#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <stdexcept>

namespace {

// The index in this list serves as the row number throughout the tests; layoutFollowsMeasuredSizes
// ties the two together by expecting field i at height 8 + 20 * i.
QList<TCrossEdit *> FieldsOf(QWidget *box)
{
    return box->findChildren<TCrossEdit *>();
}

// Uses the box's own focus widget, which Qt keeps even while the window is not the active one. The
// result is null when something other than a TCrossEdit has the focus, and Empty dereferences it
// unchecked, so a field must be focused before Empty is called.
TCrossEdit *Focused(QWidget *box)
{
    return qobject_cast<TCrossEdit *>(box->focusWidget());
}

// Gives -1 when no field has the focus, since the null from Focused is not in the list.
int FieldRow(QWidget *box)
{
    return int(FieldsOf(box).indexOf(Focused(box)));
}

// Types a text key by key; a letter beyond ASCII comes as its Latin-1 key with its text.
void Type(QWidget *box, const QString &text)
{
    for (const QChar ch : text) {
        // Qt's key codes for Latin-1 letters are those of the capitals: 'g' becomes 0x47, Key_G,
        // and 'é' (0xE9) becomes 0xC9, Key_Eacute. The case survives only in the event's text,
        // which is the unchanged character.
        const auto key = Qt::Key(ch.toUpper().unicode());
        // KeyTarget is asked again for each character, so the keys follow the focus if it moves in
        // the middle of a text.
        QTest::sendKeyEvent(QTest::Click, KeyTarget(box), key, QString(ch), Qt::NoModifier);
    }
}

// For keys that act instead of typing. Return in the last row and Esc end the box, so a lambda
// sends such a key as its last step.
void Press(QWidget *box, Qt::Key key)
{
    QTest::keyClick(KeyTarget(box), key);
}

// Empties the focused field as a user would: select all, then Backspace.
void Empty(QWidget *box)
{
    // With everything selected, one Backspace clears the field whatever its length.
    Focused(box)->selectAll();
    Press(box, Qt::Key_Backspace);
}

// Measures the prompt in the font at hand, so the expected layout needs no fixed pixel widths. It
// holds as long as the box's labels use the application's default label font and margins.
int LabelWidth(const QByteArray &prompt)
{
    QLabel label(FromCp1250(prompt));
    label.adjustSize();
    return label.width();
}

int LiveDialogs()
{
    // Counts hidden dialogs too, as topLevelWidgets() does not look at visibility; a box that was
    // closed but not destroyed therefore still shows up in the number.
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<QDialog *>(widget) != nullptr;
    return count;
}

// The variables of the scan parameter box.
struct TScanParameters {
    QByteArray Fragment = "kg";
    qint32 PacketGap = 100;
    qint32 ScanDelay = 500;

    // The items hold the addresses of this object's members, so the object must stay in place
    // until the box has ended.
    TInfoBoxItems Items()
    {
        // The order here fixes the rows the tests rely on: 0 is Fragment, 1 is PacketGap, 2 is
        // ScanDelay.
        return {NewInfoItem(Cp1250("keresett válaszrészlet:"), &Fragment, etString),
                NewInfoItem(Cp1250("a csomag ideje (ms):"), &PacketGap, etInteger),
                NewInfoItem(Cp1250("a két lekérdezés közötti idő:"), &ScanDelay, etInteger)};
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot ending in _data
// first, to get the rows for the slot it is named after.
class TestInfoBox : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void layoutFollowsMeasuredSizes_data();
    void layoutFollowsMeasuredSizes();
    void showsVariables();
    void enterWalksAndConfirms();
    void arrowKeysMoveBetweenFields();
    void mouseGivesFocus();
    void okButtonConfirms();
    void cancelKeepsVariables_data();
    void cancelKeepsVariables();
    void singleIntegerRow_data();
    void singleIntegerRow();
    void conversionErrorStopsAtItsRow_data();
    void conversionErrorStopsAtItsRow();
    void emptiedFieldLeftShowsRedZero();
    void textFieldKeepsCharacters();
    void floatUsesLocaleSeparator();
    void exitStartsTrueOnEveryShow();
    void emptyListShowsNoBox();
    void malformedItemsAreRefused();
    void timersRunWhileOpen();
    void scanParametersPicture();
};

// Runs after each test and each data row, also after a failed one. The default locale is shared by
// the whole process, so a Hungarian decimal comma would otherwise reach later tests, and a watcher
// still waiting from a failed test would act on the next test's box.
void TestInfoBox::cleanup()
{
    QLocale::setDefault(QLocale::c());
    CancelModalWatchers();
}

void TestInfoBox::layoutFollowsMeasuredSizes_data()
{
    QTest::addColumn<QList<QByteArray>>("prompts");
    QTest::addColumn<int>("fieldWidth");

    QTest::newRow("scan parameters")
        << QList<QByteArray>{Cp1250("keresett válaszrészlet:"), Cp1250("a csomag ideje (ms):"),
                             Cp1250("a két lekérdezés közötti idő:")}
        << 60;
    QTest::newRow("answer mode") << QList<QByteArray>{Cp1250("a figyelt kérdés:"),
                                                      Cp1250("a küldendő válasz:")}
                                 << 180;
    QTest::newRow("repeat") << QList<QByteArray>{Cp1250("az ismételt küldés ideje (ms):")} << 60;
    // The first prompt is the narrow one, so a field column placed by the first row alone would
    // end up too far left and fail here.
    QTest::newRow("short prompt first") << QList<QByteArray>{"a:", "a much longer prompt:"} << 100;
}

void TestInfoBox::layoutFollowsMeasuredSizes()
{
    QFETCH(QList<QByteArray>, prompts);
    QFETCH(int, fieldWidth);

    // Sized in full before any address is taken: the items point into this list, and growing it
    // later could move the values away from under them.
    QList<qint32> values(prompts.size(), 1);
    TInfoBoxItems items;
    for (int i = 0; i < prompts.size(); ++i)
        items.push_back(NewInfoItem(prompts[i], &values[i], etInteger));
    int maxw = 0;
    for (const QByteArray &prompt : prompts)
        maxw = std::max(maxw, LabelWidth(prompt));

    // Copies of everything measured, since the widgets are not to be used once EditValues has
    // returned.
    QList<QRect> labels;
    QList<Qt::Alignment> alignments;
    QList<QRect> fields;
    QRect ok;
    TAlignment okAlignment = taLeftJustify;
    QByteArray okCaption;
    QSize outer;
    // Registered before EditValues, which does not return until the box ends; registered after it,
    // the lambda would come too late to close the box.
    WhenModalShown([&](QWidget *box) {
        for (QLabel *label : box->findChildren<QLabel *>()) {
            labels.append(label->geometry());
            alignments.append(label->alignment());
        }
        for (TCrossEdit *field : FieldsOf(box))
            fields.append(field->geometry());
        auto *button = box->findChild<TSelButton *>();
        ok = button->geometry();
        okAlignment = button->Alignment();
        okCaption = button->Caption();
        outer = box->frameGeometry().size();
        box->close();
    });
    EditValues(nullptr, "", items, fieldWidth);

    QCOMPARE(labels.size(), prompts.size());
    QCOMPARE(fields.size(), prompts.size());
    for (int i = 0; i < prompts.size(); ++i) {
        // Rows are 20 px apart from a margin of 8, so labels start at 8, 28, 48.
        QCOMPARE(labels[i].topLeft(), QPoint(8, 8 + 20 * i));
        QCOMPARE(labels[i].width(), maxw);
        // The mask drops the vertical bits, which a label's alignment carries as well and which
        // would spoil a plain comparison.
        QCOMPARE(alignments[i] & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // The fields start 4 px after the widest prompt: 8 for the margin, maxw for the label
        // column, 4 for the gap, hence maxw + 12.
        QCOMPARE(fields[i], QRect(maxw + 12, 8 + 20 * i, fieldWidth, 13));
    }
    // Left margin 8, label column, gap 4, field and 12 px at the right. With maxw 100 and a field
    // of 60 this is 184, which puts the 40 px wide OK button at x = 72.
    const int width = fieldWidth + maxw + 24;
    // QRect::bottom() is the last row inside the rectangle, so the + 1 steps just below the label
    // before the gap of 10 is added.
    QCOMPARE(ok, QRect((width - 40) / 2, labels.back().bottom() + 1 + 10, 40, 20));
    QCOMPARE(okCaption, QByteArray("OK"));
    QCOMPARE(okAlignment, taCenter);
    QCOMPARE(outer, QSize(width, ok.top() + 20 + 32));
}

// Covers the first text of each edit type. The locale is set before the box is built, which is why
// 12.5 appears as "12,5".
void TestInfoBox::showsVariables()
{
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    double weight = 12.5;
    qint32 count = -42;
    QByteArray name = Cp1250("mérleg");
    // The binary row is given a variable and the hex row a null pointer. The null is accepted for
    // etHex, while malformedItemsAreRefused expects it to be refused for etInteger.
    int binaryAndHex = 0;
    const TInfoBoxItems items{
        NewInfoItem("float", &weight, etFloat), NewInfoItem("integer", &count, etInteger),
        NewInfoItem("text", &name, etString), NewInfoItem("binary", &binaryAndHex, etBinary),
        NewInfoItem("hex", nullptr, etHex)};
    QList<QByteArray> texts;
    QList<TEditType> types;
    int focusedRow = -1;
    WhenModalShown([&](QWidget *box) {
        for (TCrossEdit *field : FieldsOf(box)) {
            texts.append(field->Text());
            types.append(field->EditType());
        }
        focusedRow = FieldRow(box);
        box->close();
    });
    // Closing the box without confirming makes EditValues return false.
    QVERIFY(!EditValues(nullptr, "", items, 80));
    QCOMPARE(texts, (QList<QByteArray>{"12,5", "-42", Cp1250("mérleg"), "00000000", "0000"}));
    QCOMPARE(types, (QList<TEditType>{etFloat, etInteger, etString, etBinary, etHex}));
    QCOMPARE(focusedRow, 0);
}

// Return moves one row down and, in the last row, confirms. The row is noted before each edit,
// which gives 0, 1, 2.
void TestInfoBox::enterWalksAndConfirms()
{
    TScanParameters scan;
    QList<int> rows;
    QByteArray reformatted;
    WhenModalShown([&](QWidget *box) {
        rows.append(FieldRow(box));
        Empty(box);
        Type(box, "Kg");
        Press(box, Qt::Key_Return);
        rows.append(FieldRow(box));
        Empty(box);
        Type(box, "007");
        Press(box, Qt::Key_Return);
        rows.append(FieldRow(box));
        // Read after Return has left row 1: leaving an integer field rewrites its text from the
        // value, so "007" has become "7".
        reformatted = FieldsOf(box).at(1)->Text();
        Empty(box);
        Type(box, "0250");
        Press(box, Qt::Key_Return);
    });
    QVERIFY(EditValues(nullptr, Cp1250("scan paraméterek"), scan.Items(), 60));
    QCOMPARE(rows, (QList<int>{0, 1, 2}));
    QCOMPARE(reformatted, QByteArray("7"));
    QCOMPARE(scan.Fragment, QByteArray("Kg"));
    QCOMPARE(scan.PacketGap, 7);
    QCOMPARE(scan.ScanDelay, 250);
}

void TestInfoBox::arrowKeysMoveBetweenFields()
{
    TScanParameters scan;
    QList<int> rows;
    WhenModalShown([&](QWidget *box) {
        // From row 0 the keys lead to 1, 2, 1 and 2; the row is noted after each key, and Tab acts
        // like Down here.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Tab}) {
            Press(box, key);
            rows.append(FieldRow(box));
        }
        box->close();
    });
    EditValues(nullptr, "", scan.Items(), 60);
    QCOMPARE(rows, (QList<int>{1, 2, 1, 2}));
}

void TestInfoBox::mouseGivesFocus()
{
    TScanParameters scan;
    int row = -1;
    WhenModalShown([&](QWidget *box) {
        // An enter event alone, with no click, is expected to move the focus. sendEvent delivers
        // it before returning, so the row can be read straight away.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(FieldsOf(box).at(2), &enter);
        row = FieldRow(box);
        box->close();
    });
    EditValues(nullptr, "", scan.Items(), 60);
    QCOMPARE(row, 2);
}

// The first field still has the focus when OK is clicked, so its text must be taken without the
// field having been left. The untouched rows keep their values.
void TestInfoBox::okButtonConfirms()
{
    TScanParameters scan;
    WhenModalShown([&](QWidget *box) {
        Empty(box);
        Type(box, "ST");
        QTest::mouseClick(box->findChild<TSelButton *>(), Qt::LeftButton);
    });
    QVERIFY(EditValues(nullptr, "", scan.Items(), 60));
    QCOMPARE(scan.Fragment, QByteArray("ST"));
    QCOMPARE(scan.PacketGap, 100);
}

void TestInfoBox::cancelKeepsVariables_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Esc") << false;
    QTest::newRow("close box") << true;
}

// Row 0 is edited and left with Return, row 1 is edited and still focused when the box is
// cancelled. Neither text may reach its variable, which shows that leaving a field does not store
// it.
void TestInfoBox::cancelKeepsVariables()
{
    QFETCH(bool, closeBox);
    TScanParameters scan;
    Qt::WindowFlags flags;
    WhenModalShown([&](QWidget *box) {
        flags = box->windowFlags();
        Empty(box);
        Type(box, "xyz");
        Press(box, Qt::Key_Return);
        Empty(box);
        Type(box, "9");
        if (closeBox)
            box->close();
        else
            Press(box, Qt::Key_Escape);
    });
    // Uses the box object directly, as Exit() can be asked after the show; it is true when the box
    // was cancelled.
    TInfoBox infoBox(nullptr);
    infoBox.ShowValues(scan.Items(), 60);
    QVERIFY(infoBox.Exit());
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(scan.Fragment, QByteArray("kg"));
    QCOMPARE(scan.PacketGap, 100);
    QCOMPARE(scan.ScanDelay, 500);
}

void TestInfoBox::singleIntegerRow_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Return") << Qt::Key_Return << true;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << true;
    QTest::newRow("Esc") << Qt::Key_Escape << false;
}

// The only row is also the last, so a single Return or keypad Enter confirms at once: 100 becomes
// 120, while Esc leaves it at 100.
void TestInfoBox::singleIntegerRow()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, confirmed);
    qint32 gap = 100;
    WhenModalShown([&](QWidget *box) {
        Empty(box);
        Type(box, "120");
        Press(box, key);
    });
    const TInfoBoxItems items{NewInfoItem(Cp1250("a csomag ideje (ms):"), &gap, etInteger)};
    QCOMPARE(EditValues(nullptr, "", items, 60), confirmed);
    QCOMPARE(gap, confirmed ? 120 : 100);
}

void TestInfoBox::conversionErrorStopsAtItsRow_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("empty integer, OK")
        << int(etInteger) << QString() << false << QByteArray("'' is not a valid integer value");
    QTest::newRow("minus alone, OK")
        << int(etInteger) << "-" << false << QByteArray("'-' is not a valid integer value");
    // 99999999999 is well formed but exceeds 2147483647, the largest qint32, and is reported with
    // the same message as text that is no number.
    QTest::newRow("beyond 32 bits, OK") << int(etInteger) << "99999999999" << false
                                        << QByteArray("'99999999999' is not a valid integer value");
    QTest::newRow("lone E, OK") << int(etFloat) << "E" << false
                                << QByteArray("'E' is not a valid floating point value");
    QTest::newRow("empty integer, Enter in last row")
        << int(etInteger) << QString() << true << QByteArray("'' is not a valid integer value");
}

// Confirming stores the rows from the top down and stops at the first text that does not convert.
// Rows above it keep their new values, the failing row and those below keep the old ones, and the
// error reaches the caller of EditValues as an exception.
void TestInfoBox::conversionErrorStopsAtItsRow()
{
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QByteArray, message);

    // The failing row is the middle one when confirmed with OK, the last one with Enter.
    qint32 above = 1;
    qint32 integer = 2;
    double floating = 2.5;
    qint32 below = 3;
    // One row serves both kinds: the item points at the double for etFloat and at the integer
    // otherwise. The variable that is not used must come out unchanged as well.
    void *failing = kind == etFloat ? static_cast<void *>(&floating) : &integer;
    TInfoBoxItems items{NewInfoItem("above", &above, etInteger),
                        NewInfoItem("failing", failing, quint8(kind))};
    // Without this third row the failing one is the last, and Return there confirms instead of
    // moving on.
    if (!byEnter)
        items.push_back(NewInfoItem("below", &below, etInteger));
    // Taken before the box exists, so that the comparison at the end shows whether the exception
    // left a dialog behind.
    const int dialogsBefore = LiveDialogs();

    WhenModalShown([&](QWidget *box) {
        Empty(box);
        Type(box, "10");
        Press(box, Qt::Key_Return);
        if (byEnter) {
            Empty(box);
            Type(box, typed);
            Press(box, Qt::Key_Return);
            return;
        }
        // The bad text is typed last, so the field is never left holding it.
        Press(box, Qt::Key_Down);
        Empty(box);
        Type(box, "30");
        // Returns to the middle row with the mouse after row 2 has received "30"; that valid text
        // must still not be stored.
        QTest::mouseClick(FieldsOf(box).at(1), Qt::LeftButton);
        Empty(box);
        Type(box, typed);
        QTest::mouseClick(box->findChild<TSelButton *>(), Qt::LeftButton);
    });
    QByteArray caught;
    try {
        EditValues(nullptr, "", items, 60);
    } catch (const EConvertError &error) {
        caught = error.what();
    }
    QCOMPARE(caught, message);
    // The 10 typed in the first row was stored before the conversion failed; an error does not
    // roll back earlier rows.
    QCOMPARE(above, 10);
    QCOMPARE(integer, 2);
    QCOMPARE(floating, 2.5);
    QCOMPARE(below, 3);
    QCOMPARE(LiveDialogs(), dialogsBefore);
}

// An integer field left empty puts itself right with "0" and turns red as a notice. The box can
// still be confirmed, and 0 is stored; OK with the field empty and still focused raises the
// conversion error instead.
void TestInfoBox::emptiedFieldLeftShowsRedZero()
{
    TScanParameters scan;
    QByteArray shown;
    bool invalid = false;
    QColor background;
    WhenModalShown([&](QWidget *box) {
        Press(box, Qt::Key_Down);
        Empty(box);
        Press(box, Qt::Key_Down);
        TCrossEdit *left = FieldsOf(box).at(1);
        shown = left->Text();
        invalid = left->Invalid();
        // Two pixels in from the right edge at mid-height: the point must lie on the field's
        // ground, clear of both the border and the "0", to give pure red.
        background = left->grab().toImage().pixelColor(left->width() - 2, left->height() / 2);
        Press(box, Qt::Key_Return);
    });
    QVERIFY(EditValues(nullptr, "", scan.Items(), 60));
    QCOMPARE(shown, QByteArray("0"));
    QVERIFY(invalid);
    QCOMPARE(background, QColor(255, 0, 0));
    QCOMPARE(scan.PacketGap, 0);
}

void TestInfoBox::textFieldKeepsCharacters()
{
    QByteArray query = "old";
    QByteArray reply = "old";
    QByteArray firstAfterEnter;
    WhenModalShown([&](QWidget *box) {
        Empty(box);
        // Mixed case, punctuation, a space and "#013" must arrive as typed, with no character
        // interpreted or dropped. The é is compared below as its single code page 1250 byte.
        Type(box, QString::fromUtf8("XA/b?#013 é"));
        Press(box, Qt::Key_Return);
        // Leaving a text field does not rewrite its text, unlike the number fields.
        firstAfterEnter = FieldsOf(box).at(0)->Text();
        Empty(box);
        Type(box, "ok");
        Press(box, Qt::Key_Return);
    });
    const TInfoBoxItems items{NewInfoItem(Cp1250("a figyelt kérdés:"), &query, etString),
                              NewInfoItem(Cp1250("a küldendő válasz:"), &reply, etString)};
    QVERIFY(EditValues(nullptr, Cp1250("válasz"), items, 180));
    QCOMPARE(query, Cp1250("XA/b?#013 é"));
    QCOMPARE(firstAfterEnter, query);
    QCOMPARE(reply, QByteArray("ok"));
}

void TestInfoBox::floatUsesLocaleSeparator()
{
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    double first = 12.5;
    double second = 0;
    QByteArray shown;
    QByteArray afterLeaving;
    WhenModalShown([&](QWidget *box) {
        shown = Focused(box)->Text();
        Press(box, Qt::Key_Return);
        // The text starts as "12,5" and is rewritten with two decimals when the field is left; the
        // stored value stays 12.5.
        afterLeaving = FieldsOf(box).at(0)->Text();
        Empty(box);
        // Sign, locale separator and exponent together: -3.25 times 100 gives -325.
        Type(box, "-3,25E2");
        Press(box, Qt::Key_Return);
    });
    const TInfoBoxItems items{NewInfoItem("first", &first, etFloat),
                              NewInfoItem("second", &second, etFloat)};
    QVERIFY(EditValues(nullptr, "", items, 80));
    QCOMPARE(shown, QByteArray("12,5"));
    QCOMPARE(afterLeaving, QByteArray("12,50"));
    QCOMPARE(first, 12.5);
    QCOMPARE(second, -325.0);
}

// Exit() is false before the first show, true from the start of a show, and false again once the
// box is confirmed. The second show of the same object proves that a confirmation does not carry
// over: it reads true while shown and stays so after the close.
void TestInfoBox::exitStartsTrueOnEveryShow()
{
    qint32 value = 1;
    const TInfoBoxItems items{NewInfoItem("value", &value, etInteger)};
    TInfoBox infoBox(nullptr);
    QVERIFY(!infoBox.Exit());
    WhenModalShown([](QWidget *box) { Press(box, Qt::Key_Return); });
    infoBox.ShowValues(items, 60);
    QVERIFY(!infoBox.Exit());
    bool exitWhileShown = false;
    WhenModalShown([&](QWidget *box) {
        exitWhileShown = infoBox.Exit();
        box->close();
    });
    infoBox.ShowValues(items, 60);
    QVERIFY(exitWhileShown);
    QVERIFY(infoBox.Exit());
}

void TestInfoBox::emptyListShowsNoBox()
{
    int boxes = 0;
    // Kept in a QPointer because the timer may be gone by the time it is deleted below; deleting a
    // null pointer does nothing.
    QPointer<QTimer> watcher = WhenModalShown([&](QWidget *box) {
        ++boxes;
        box->close();
    });
    QVERIFY(!EditValues(nullptr, "", {}, 60));
    // Runs the event loop for a moment, so that a box shown late would still be seen and counted.
    QTest::qWait(30);
    delete watcher;
    QCOMPARE(boxes, 0);
}

void TestInfoBox::malformedItemsAreRefused()
{
    qint32 value = 1;
    // No watcher is registered in this test: the items must be refused before a box opens, as
    // nothing here would close it.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             EditValues(nullptr, "", {NewInfoItem("x", &value, 5)}, 60));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             EditValues(nullptr, "", {NewInfoItem("x", nullptr, etInteger)}, 60));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The box must run an event loop that serves other timers. In the 200 ms before Return a 10 ms
// timer could tick about 20 times; 5 are enough, which leaves room for a loaded machine.
void TestInfoBox::timersRunWhileOpen()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(10);
    qint32 value = 1;
    WhenModalShown(
        [](QWidget *box) { QTimer::singleShot(200, box, [box] { Press(box, Qt::Key_Return); }); });
    QVERIFY(EditValues(nullptr, "", {NewInfoItem("value", &value, etInteger)}, 60));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void TestInfoBox::scanParametersPicture()
{
    TScanParameters scan;
    QImage picture;
    QColor face;
    QList<QRect> prompts;
    QList<QRect> fields;
    QRect ok;
    QColor selection;
    WhenModalShown([&](QWidget *box) {
        // Read from the focused field itself, so the pixel count below looks for the selection
        // colour really in use.
        selection = Focused(box)->palette().color(QPalette::Highlight);
        picture = box->grab().toImage();
        face = box->palette().color(QPalette::Window);
        for (const QLabel *label : box->findChildren<QLabel *>())
            prompts.append(label->geometry());
        for (const TCrossEdit *field : FieldsOf(box))
            fields.append(field->geometry());
        ok = box->findChild<TSelButton *>()->geometry();
        box->close();
    });
    EditValues(nullptr, Cp1250("scan paraméterek"), scan.Items(), 60);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(ScreensDir() + QStringLiteral("/scan_parameters.png")));

    // Three prompts ending at one edge, three fields showing their values, the first one
    // focused (white, its text selected) and the others not (silver), and the OK button's
    // caption.
    QCOMPARE(prompts.size(), 3);
    QCOMPARE(fields.size(), 3);
    for (int row = 0; row < 3; ++row) {
        QVERIFY2(Picture::Dark(picture, prompts[row]) > 20, qPrintable(QString::number(row)));
        // The focused row's text is selected, so it is found by the selection colour behind it;
        // the other rows are found by their dark letters.
        const int text = row == 0 ? Picture::Count(picture, fields[row], selection)
                                  : Picture::Dark(picture, fields[row]);
        QVERIFY2(text > 5, qPrintable(QString::number(row)));
        const QColor ground = ToQColor(row == 0 ? clWhite : clSilver);
        // More than 6 pixel rows' worth of ground out of a height of 13: a field 60 wide has 780
        // pixels, and over 360 of them must show the plain colour.
        QVERIFY2(Picture::Count(picture, fields[row], ground) > fields[row].width() * 6,
                 qPrintable(QString::number(row)));
        // nothing of a prompt spills past its right end
        QVERIFY(Picture::Only(picture,
                              QRect(prompts[row].right() + 1, prompts[row].top(),
                                    fields[row].left() - prompts[row].right() - 1,
                                    prompts[row].height()),
                              face));
    }
    QVERIFY(Picture::Dark(picture, ok) > 5);
    // The strip between the last field and the OK button, over the full width, must show nothing
    // but the box's face.
    QVERIFY(Picture::Only(
        picture,
        QRect(0, fields[2].bottom() + 1, picture.width(), ok.top() - fields[2].bottom() - 1),
        face));
    QVERIFY(
        Picture::Only(picture, QRect(0, ok.bottom() + 1, picture.width(), picture.height()), face));
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestInfoBox)
#include "tst_infobox.moc"
