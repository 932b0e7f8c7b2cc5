/*
 * Checks a line edit field, keystroke by keystroke, for its input filter, its number conversion,
 * its colours and its focus handling. Tests that need focus build a small active window, set the
 * field up, move focus in, type and often move focus out, since leaving is what reformats and
 * validates the text. Pure conversion tests use a bare field that is never shown. Table functions
 * ending in _data feed the test of the same stem row by row. Each test makes its own field, so the
 * default locale is the one state shared, and it is set and reset around every row.
 */
#include "controls/CrossEdit.h"
#include "text/ConvertError.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A window that counts the key releases reaching it, as the main window's key preview does.
class TKeyWindow : public QWidget {
public:
    // Counts from the moment the window exists, so a test must set it to 0 just before the
    // releases it wants to count.
    int Releases = 0;

protected:
    void keyReleaseEvent(QKeyEvent *event) override
    {
        // A child's key event climbs to its parent only while it stays ignored, so a count here
        // proves that the focused child let the release through.
        ++Releases;
        event->accept();
    }
};

// A window whose tab order is: Before, Edit, After.
struct TForm {
    // Held by value and parent of the three controls below, so they are deleted with it and the
    // raw pointers need no delete.
    TKeyWindow Window;
    QPushButton *Before;
    TCrossEdit *Edit;
    QPushButton *After;

    TForm()
    {
        Window.resize(200, 100);
        // The order of these three constructions is the tab order, because Qt appends each new
        // child to the window's focus chain. Swapping them would change what Enter and the arrow
        // keys reach.
        Before = new QPushButton(QStringLiteral("before"), &Window);
        Edit = new TCrossEdit(&Window);
        After = new QPushButton(QStringLiteral("after"), &Window);
        Before->setGeometry(0, 0, 60, 20);
        Edit->move(0, 30);
        After->setGeometry(0, 60, 60, 20);
        Window.show();
        // Focus is given only inside an active window, so without this wait the later hasFocus
        // checks and focus colours would depend on the window system's timing.
        QVERIFY(QTest::qWaitForWindowActive(&Window));
    }

    void Focus(QWidget *w)
    {
        // This is neither a tab nor a mouse reason, so nothing seen on entry depends on how the
        // user arrived. The event loop then runs once so that pending work is done before the
        // caller checks anything.
        w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
};

// Types the characters one key click each; characters beyond ASCII carry their own text.
void Type(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        // The char overload of keyClick covers ASCII only. Beyond it, the key code is the
        // upper-case letter's code and the text is the letter itself: for é the key is 0xC9 and
        // the text stays é.
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                Qt::NoModifier);
    }
}

// Base is the palette role a line edit paints behind its text, so this gives the field's present
// focus, no-focus or error colour.
QColor Background(TCrossEdit *edit)
{
    return edit->palette().color(QPalette::Base);
}

} // namespace

// QTest calls the private slots by name in order of declaration. The tables carry enum values as
// int, and the tests cast them back.
class TCrossEditTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every table row. Hungarian writes the decimal separator
    // as a comma, which the expected texts rely on, such as 3,50. It has to be in force before a
    // test builds its field.
    void init() { QLocale::setDefault(QLocale(QLocale::Hungarian)); }
    // Puts the default back to the C locale, so that no row leaves the comma behind for code that
    // runs later.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void defaults();
    void typing_data();
    void typing();
    void anyLengthIsKept();
    void minusWithSelectionClears();
    void separatorWithSelectionClears();
    void pageKeys_data();
    void pageKeys();
    void leavingReformats_data();
    void leavingReformats();
    void emptyFieldShowsErrorUntilEntered();
    void setIntValue_data();
    void setIntValue();
    void getIntValue_data();
    void getIntValue();
    void conversionErrors();
    void limits_data();
    void limits();
    void focusWidthAndAlignment();
    void loadedFieldRevalidatesProgramText();
    void editTypeReplacesInvalidText();
    void autoFocus();
    void transmitFieldConfiguration();
    void enterAndArrowsWrapThroughTabOrder();
};

// Pins the state of a field nobody has configured. Other tests lean on these values without
// setting them: 2 decimals, a lower limit of 0, a step of 1, the 36 by 13 size and the three
// colours.
void TCrossEditTest::defaults()
{
    TCrossEdit edit;
    QCOMPARE(edit.FocusAlignment(), taLeftJustify);
    QCOMPARE(edit.NoFocusAlignment(), taLeftJustify);
    // The casts give both sides of the comparison the same type.
    QCOMPARE(edit.Precision(), quint8(15));
    QCOMPARE(edit.Decimals(), quint8(2));
    QCOMPARE(edit.FocusWidthInc(), 0);
    QCOMPARE(edit.EditType(), etInteger);
    QVERIFY(edit.NextDialogOnEnter());
    QVERIFY(edit.DialogOnCursorKeys());
    QCOMPARE(edit.NextPriorStep(), 1);
    QVERIFY(edit.AutoFocus());
    QVERIFY(!edit.LimitCheck());
    QCOMPARE(edit.Min(), 0.0);
    QCOMPARE(edit.Max(), 2147483647.0);
    QCOMPARE(edit.FocusColor(), clWhite);
    QCOMPARE(edit.NoFocusColor(), clSilver);
    QCOMPARE(edit.ErrorColor(), clRed);
    QCOMPARE(edit.StringCharSet(), scFull);
    QVERIFY(edit.AutoSelect());
    QCOMPARE(edit.size(), QSize(36, 13));
    QVERIFY(!edit.hasFrame());
    QCOMPARE(Background(&edit), QColor(192, 192, 192));
    // Zero means no limit here: anyLengthIsKept reads the same 0 after the field has held 70001
    // bytes.
    QCOMPARE(edit.MaxLength(), 0);
    // Nothing may be typed until the type is written.
    for (int ch = 0; ch < 256; ++ch)
        QVERIFY(!edit.Allows(quint8(ch)));
}

void TCrossEditTest::typing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("charSet");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer drops letters") << int(etInteger) << 0 << "1a2"
                                           << "12";
    QTest::newRow("integer minus at start") << int(etInteger) << 0 << "-5"
                                            << "-5";
    QTest::newRow("integer minus after digit") << int(etInteger) << 0 << "5-"
                                               << "5";
    QTest::newRow("integer second minus") << int(etInteger) << 0 << "--3"
                                          << "-3";
    // A refused key is dropped alone and typing goes on, so the digits on both sides of the comma
    // join into 15.
    QTest::newRow("integer no separator") << int(etInteger) << 0 << "1,5"
                                          << "15";
    QTest::newRow("float upper-cases e") << int(etFloat) << 0 << "3e2"
                                         << "3E2";
    QTest::newRow("float second comma dropped") << int(etFloat) << 0 << "3,5,1"
                                                << "3,51";
    // The separator comes from the locale. Under Hungarian the point is just another refused
    // character, which leaves 35.
    QTest::newRow("float point is no separator") << int(etFloat) << 0 << "3.5"
                                                 << "35";
    QTest::newRow("hex upper-cases") << int(etHex) << 0 << "ff"
                                     << "FF";
    QTest::newRow("hex drops g") << int(etHex) << 0 << "1g2"
                                 << "12";
    QTest::newRow("binary") << int(etBinary) << 0 << "1021"
                            << "101";
    QTest::newRow("alpha keeps case") << int(etString) << int(scAlpha) << "Ab1"
                                      << "Ab";
    QTest::newRow("alpha no accents") << int(etString) << int(scAlpha) << "xé"
                                      << "x";
    QTest::newRow("digit") << int(etString) << int(scDigit) << "a1:"
                           << "1";
    QTest::newRow("time") << int(etString) << int(scTime) << "12:30a"
                          << "12:30";
    // The date set takes the point but not the comma, whatever the locale's decimal separator is.
    QTest::newRow("date") << int(etString) << int(scDate) << "1.2,3"
                          << "1.23";
    QTest::newRow("full") << int(etString) << int(scFull) << "cst-,.é#"
                          << "cst-,.é#";
}

void TCrossEditTest::typing()
{
    QFETCH(int, type);
    QFETCH(int, charSet);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    TForm form;
    form.Edit->SetStringCharSet(TStringCharSet(charSet));
    form.Edit->SetEditType(TEditType(type));
    // Writing the type can put a text of its own in the field, such as the 0 seen in
    // editTypeReplacesInvalidText. Emptying it afterwards makes sure that the result holds typed
    // keys only.
    form.Edit->setText(QString());
    form.Focus(form.Edit);
    Type(form.Edit, keys);
    QCOMPARE(form.Edit->text(), expected);
    // Stays set until the field is left; leavingReformats checks that it is cleared by then.
    QVERIFY(form.Edit->Typed());
}

// A long reply or query is never cut: set by the program, typed at its end or pasted.
void TCrossEditTest::anyLengthIsKept()
{
    TForm form;
    form.Edit->SetEditType(etString);
    // Longer than 32767, the length at which a plain QLineEdit cuts its text, so a forgotten
    // default limit would show. The 40000 characters inserted further down exceed it too.
    const QByteArray longText(70000, 'A');
    form.Edit->SetText(longText);
    QCOMPARE(form.Edit->Text().size(), longText.size());
    form.Focus(form.Edit);
    // Entering the field selects its text, and a key typed then would replace all of it. Moving to
    // the end without marking drops the selection, so that Z is appended.
    form.Edit->end(false);
    Type(form.Edit, QStringLiteral("Z"));
    QCOMPARE(form.Edit->Text(), longText + "Z");
    // With everything selected, insert replaces the old text, just as a paste would.
    form.Edit->selectAll();
    form.Edit->insert(QString(40000, QLatin1Char('B')));
    QCOMPARE(form.Edit->Text(), QByteArray(40000, 'B'));
    QCOMPARE(form.Edit->MaxLength(), 0);
}

void TCrossEditTest::minusWithSelectionClears()
{
    TForm form;
    form.Edit->SetEditType(etInteger);
    form.Edit->setText(QStringLiteral("-12"));
    form.Focus(form.Edit);
    // Selects the 12 behind the sign, and must follow the focus change, which makes a selection of
    // its own. Replacing only the selected part would give two minus signs; the expected single
    // one shows that the whole text goes first.
    form.Edit->setSelection(1, 2);
    QTest::keyClick(form.Edit, '-');
    QCOMPARE(form.Edit->text(), QStringLiteral("-"));
}

void TCrossEditTest::separatorWithSelectionClears()
{
    TForm form;
    form.Edit->SetEditType(etFloat);
    form.Edit->setText(QStringLiteral("3,5"));
    form.Focus(form.Edit);
    // Only the 5 is selected, yet the 3 and the old comma are expected to vanish as well, leaving
    // just the new separator.
    form.Edit->setSelection(2, 1);
    QTest::keyClick(form.Edit, ',');
    QCOMPARE(form.Edit->text(), QStringLiteral(","));
}

void TCrossEditTest::pageKeys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer up") << int(etInteger) << "12" << int(Qt::Key_PageUp) << 1 << "13";
    QTest::newRow("integer down") << int(etInteger) << "12" << int(Qt::Key_PageDown) << 5 << "7";
    // The limit is compared with the value before the step. At 0, the default minimum, Page Down
    // does nothing, while in the next row 3 is still above it, so a step of 5 is taken in full and
    // ends at -2. This holds although limit checking is off by default.
    QTest::newRow("down at min") << int(etInteger) << "0" << int(Qt::Key_PageDown) << 1 << "0";
    QTest::newRow("below min not clamped")
        << int(etInteger) << "3" << int(Qt::Key_PageDown) << 5 << "-2";
    // The value is both the default maximum and the largest 32-bit int, so one more step would
    // overflow.
    QTest::newRow("up at max") << int(etInteger) << "2147483647" << int(Qt::Key_PageUp) << 1
                               << "2147483647";
    // The step works on the whole part: 12,50 counts as 12, plus 1 is 13, written with two
    // decimals. The fraction is lost, so the result is not 13,50.
    QTest::newRow("float up") << int(etFloat) << "12,50" << int(Qt::Key_PageUp) << 1 << "13,00";
    // The result is padded to the type's width: FF plus 1 is 100, shown with four digits.
    QTest::newRow("hex up") << int(etHex) << "00FF" << int(Qt::Key_PageUp) << 1 << "0100";
    QTest::newRow("binary down") << int(etBinary) << "00000101" << int(Qt::Key_PageDown) << 1
                                 << "00000100";
}

void TCrossEditTest::pageKeys()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, step);
    QFETCH(QString, expected);
    TForm form;
    form.Edit->SetEditType(TEditType(type));
    form.Edit->SetNextPriorStep(step);
    form.Edit->setText(text);
    form.Focus(form.Edit);
    QTest::keyClick(form.Edit, Qt::Key(key));
    QCOMPARE(form.Edit->text(), expected);
    // Unlike Enter and the arrow keys, the page keys must not move on to another control.
    QVERIFY(form.Edit->hasFocus());
}

void TCrossEditTest::leavingReformats_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("leading zeros") << int(etInteger) << "007"
                                   << "7" << false;
    // Text without a number becomes 0 but still counts as invalid, so the user sees the error
    // colour although the field now shows a proper value.
    QTest::newRow("empty integer") << int(etInteger) << ""
                                   << "0" << true;
    QTest::newRow("lone minus") << int(etInteger) << "-"
                                << "0" << true;
    // Reading stops before the digit that would overflow: nine nines fit, a tenth would pass
    // 2147483647. The shortened number is not reported as invalid.
    QTest::newRow("too many digits") << int(etInteger) << "99999999999"
                                     << "999999999" << false;
    QTest::newRow("float decimals") << int(etFloat) << "3,5"
                                    << "3,50" << false;
    // 0,125 lies exactly halfway between two results, and binary floating point holds it exactly,
    // so this row fixes the rounding as away from zero.
    QTest::newRow("float negative") << int(etFloat) << "-0,125"
                                    << "-0,13" << false;
    QTest::newRow("float exponent") << int(etFloat) << "2E3"
                                    << "2000,00" << false;
    QTest::newRow("hex digits") << int(etHex) << "ff"
                                << "00FF" << false;
    QTest::newRow("binary digits") << int(etBinary) << "101"
                                   << "00000101" << false;
}

void TCrossEditTest::leavingReformats()
{
    QFETCH(int, type);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(bool, invalid);
    TForm form;
    form.Edit->SetEditType(TEditType(type));
    form.Edit->setText(QString());
    form.Focus(form.Edit);
    Type(form.Edit, keys);
    // Created after typing and before leaving, so it counts only what the loss of focus emits.
    QSignalSpy invalidSpy(form.Edit, &TCrossEdit::OnInvalidValue);
    form.Focus(form.After);
    QCOMPARE(form.Edit->text(), expected);
    QCOMPARE(form.Edit->Invalid(), invalid);
    QCOMPARE(invalidSpy.count(), invalid ? 1 : 0);
    QCOMPARE(Background(form.Edit), invalid ? QColor(255, 0, 0) : QColor(192, 192, 192));
    QVERIFY(!form.Edit->Typed());
}

// Follows the error colour through a full cycle: white while focused, red after leaving empty,
// white again on return. The sampled pixel at 30, 6 lies within the 36 by 13 field and to the
// right of the left-aligned 0, so it shows background and not the digit.
void TCrossEditTest::emptyFieldShowsErrorUntilEntered()
{
    TForm form;
    form.Edit->SetEditType(etInteger);
    form.Focus(form.Edit);
    QCOMPARE(Background(form.Edit), QColor(255, 255, 255));
    form.Edit->setText(QString());
    form.Focus(form.After);
    QCOMPARE(form.Edit->text(), QStringLiteral("0"));
    QCOMPARE(Background(form.Edit), QColor(255, 0, 0));
    // The colour reaches the screen, not only the palette.
    QCOMPARE(form.Edit->grab().toImage().pixelColor(30, 6), QColor(255, 0, 0));
    form.Focus(form.Edit);
    // Coming back is enough to clear the error; the text is still the 0 put there on leaving.
    QVERIFY(!form.Edit->Invalid());
    QCOMPARE(Background(form.Edit), QColor(255, 255, 255));
    // The whole text is selected on entry, so the next key typed replaces the 0 instead of joining
    // it.
    QCOMPARE(form.Edit->selectedText(), QStringLiteral("0"));
}

void TCrossEditTest::setIntValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");

    // Without a length, hex keeps the lowest four digits: 70000 is 11170 in hex, so the leading 1
    // is cut.
    QTest::newRow("hex cut to 4") << int(etHex) << 0 << 70000 << "1170";
    QTest::newRow("hex minus one") << int(etHex) << 0 << -1 << "FFFF";
    QTest::newRow("hex padded") << int(etHex) << 0 << 10 << "000A";
    // A length replaces the default width of four, so all 32 bits of -2 appear in two's
    // complement.
    QTest::newRow("hex length 8") << int(etHex) << 8 << -2 << "FFFFFFFE";
    QTest::newRow("binary 5") << int(etBinary) << 0 << 5 << "00000101";
    // Binary also keeps the low end: 13 is 1101, and its last three digits are 101.
    QTest::newRow("binary length 3") << int(etBinary) << 3 << 13 << "101";
    // An int has 32 bits, and a longer binary field yields an empty text rather than padding.
    QTest::newRow("binary length 33") << int(etBinary) << 33 << 5 << "";
    QTest::newRow("integer negative") << int(etInteger) << 0 << -12 << "-12";
    QTest::newRow("float") << int(etFloat) << 0 << 7 << "7,00";
    QTest::newRow("string unchanged") << int(etString) << 0 << 7 << "keep";
}

void TCrossEditTest::setIntValue()
{
    QFETCH(int, type);
    QFETCH(int, maxLength);
    QFETCH(int, value);
    QFETCH(QString, expected);
    TCrossEdit edit;
    edit.SetEditType(TEditType(type));
    edit.SetMaxLength(maxLength);
    // Written after the type, because setting the type could replace it. The string row needs this
    // text to prove that the call leaves such a field alone.
    edit.setText(QStringLiteral("keep"));
    edit.SetIntValue(value);
    QCOMPARE(edit.text(), expected);
}

void TCrossEditTest::getIntValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("integer") << int(etInteger) << "12" << 12;
    // Decimal reading ends quietly at the first character that does not belong to a whole number,
    // here the comma, and keeps what it has so far.
    QTest::newRow("stops at comma") << int(etFloat) << "-12,50" << -12;
    QTest::newRow("stops at E") << int(etInteger) << "1E3" << 1;
    QTest::newRow("minus alone") << int(etInteger) << "-" << 0;
    QTest::newRow("empty") << int(etInteger) << "" << 0;
    QTest::newRow("leading blanks and plus") << int(etInteger) << "  +42" << 42;
    QTest::newRow("stops before overflow") << int(etInteger) << "99999999999" << 999999999;
    QTest::newRow("largest") << int(etInteger) << "2147483647" << 2147483647;
    // The digits 2147483648 do not fit an int by themselves, hence the long long literal and the
    // cast. The reader must accept this value although its positive counterpart would overflow.
    QTest::newRow("smallest") << int(etInteger) << "-2147483648" << int(-2147483648LL);
    QTest::newRow("hex") << int(etHex) << "00ff" << 255;
    // The digits are taken as a bit pattern, so 32 set bits read as -1.
    QTest::newRow("hex all ones") << int(etHex) << "FFFFFFFF" << -1;
    QTest::newRow("binary") << int(etBinary) << "101" << 5;
    // Binary is read from the right: the last 1 counts, then x ends the reading. From the left,
    // the result would have been 2.
    QTest::newRow("binary stops at x") << int(etBinary) << "10x1" << 1;
    QTest::newRow("binary 32 bits") << int(etBinary) << QString(32, QLatin1Char('1')) << -1;
    // One character more than an int has bits gives 0, without an error.
    QTest::newRow("binary 33 chars") << int(etBinary) << QString(33, QLatin1Char('1')) << 0;
    QTest::newRow("string") << int(etString) << "12" << 0;
}

void TCrossEditTest::getIntValue()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(int, expected);
    TCrossEdit edit;
    edit.SetEditType(TEditType(type));
    edit.setText(text);
    QCOMPARE(edit.GetIntValue(), expected);
}

// Hex and float fields report unreadable text by exception, where decimal and binary reading just
// stop. The messages are compared in full because they quote the text.
void TCrossEditTest::conversionErrors()
{
    TCrossEdit hex;
    hex.SetEditType(etHex);
    hex.setText(QStringLiteral("XYZ"));
    try {
        hex.GetIntValue();
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        QFAIL("no error");
    } catch (const EConvertError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("'XYZ' is not a valid integer value"));
    }
    // Nine hex digits need more than 32 bits. Unlike the overlong decimal number, which is
    // shortened, this is an error.
    hex.setText(QStringLiteral("123456789"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, hex.GetIntValue());

    TCrossEdit number;
    number.SetEditType(etFloat);
    number.setText(QStringLiteral("1E"));
    try {
        number.GetFloatValue();
        QFAIL("no error");
    } catch (const EConvertError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("'1E' is not a valid floating point value"));
    }
    // A loaded field hands the error of its check to the writer of the text.
    number.setText(QStringLiteral("1"));
    // From here on, SetText also checks and reformats, while plain setText, used above with broken
    // texts, does not throw.
    number.Loaded();
    QCOMPARE(number.text(), QStringLiteral("1,00"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, number.SetText("E"));
    // The text is stored before the check throws, so a caller that catches the error still finds
    // its own text in the field.
    QCOMPARE(number.text(), QStringLiteral("E"));
}

void TCrossEditTest::limits_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<int>("minEvents");
    QTest::addColumn<int>("maxEvents");

    // With limits of 1 and 10, the values 0 and 11 are the nearest ones outside. Both limits
    // themselves are allowed, and each side has its own signal.
    QTest::newRow("below") << "0" << true << 1 << 0;
    QTest::newRow("above") << "11" << true << 0 << 1;
    QTest::newRow("lower limit") << "1" << false << 0 << 0;
    QTest::newRow("upper limit") << "10" << false << 0 << 0;
}

void TCrossEditTest::limits()
{
    QFETCH(QString, keys);
    QFETCH(bool, invalid);
    QFETCH(int, minEvents);
    QFETCH(int, maxEvents);
    TForm form;
    form.Edit->SetEditType(etInteger);
    form.Edit->SetLimitCheck(true);
    form.Edit->SetMin(1);
    form.Edit->SetMax(10);
    QSignalSpy minSpy(form.Edit, &TCrossEdit::OnLimitMin);
    QSignalSpy maxSpy(form.Edit, &TCrossEdit::OnLimitMax);
    form.Focus(form.Edit);
    Type(form.Edit, keys);
    form.Focus(form.After);
    QCOMPARE(form.Edit->Invalid(), invalid);
    QCOMPARE(minSpy.count(), minEvents);
    QCOMPARE(maxSpy.count(), maxEvents);
    // A value out of range is marked but not pulled back to the limit, so 11 stays 11.
    QCOMPARE(form.Edit->text(), keys);
    QCOMPARE(Background(form.Edit), invalid ? QColor(255, 0, 0) : QColor(192, 192, 192));
}

void TCrossEditTest::focusWidthAndAlignment()
{
    TForm form;
    form.Edit->SetEditType(etInteger);
    form.Edit->SetFocusWidthInc(20);
    form.Edit->SetNoFocusAlignment(taRightJustify);
    // The field has not been entered yet, so the alignment for the unfocused state applies at
    // once.
    QVERIFY(form.Edit->alignment() & Qt::AlignRight);
    form.Focus(form.Edit);
    // The default width of 36 plus the increment of 20. Leaving must take off exactly what was
    // added, or the field would grow with every visit.
    QCOMPARE(form.Edit->width(), 56);
    QVERIFY(form.Edit->alignment() & Qt::AlignLeft);
    QCOMPARE(form.Edit->ShownAlignment(), taLeftJustify);
    form.Focus(form.After);
    QCOMPARE(form.Edit->width(), 36);
    QVERIFY(form.Edit->alignment() & Qt::AlignRight);
    QCOMPARE(form.Edit->ShownAlignment(), taRightJustify);
}

void TCrossEditTest::loadedFieldRevalidatesProgramText()
{
    TCrossEdit loaded;
    loaded.SetEditType(etInteger);
    loaded.SetNoFocusAlignment(taCenter);
    loaded.setText(QStringLiteral("007"));
    QCOMPARE(loaded.text(), QStringLiteral("007"));
    // Marks the end of loading: it reformats the 007 that was left alone until now, and applies
    // the unfocused alignment.
    loaded.Loaded();
    QVERIFY(loaded.LoadDone());
    QCOMPARE(loaded.text(), QStringLiteral("7"));
    QCOMPARE(loaded.ShownAlignment(), taCenter);
    loaded.SetText("08");
    QCOMPARE(loaded.text(), QStringLiteral("8"));

    TCrossEdit inCode;
    inCode.SetEditType(etInteger);
    // Loaded is not called on this field, so SetText keeps the leading zero that the loaded field
    // above drops.
    inCode.SetText("08");
    QCOMPARE(inCode.text(), QStringLiteral("08"));
    QVERIFY(!inCode.LoadDone());
}

void TCrossEditTest::editTypeReplacesInvalidText()
{
    TCrossEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.SetEditType(etInteger);
    QCOMPARE(edit.text(), QStringLiteral("0"));
    // The blanks are trimmed and the digits are kept as hex digits: 12 becomes 0012, not the 000C
    // that a conversion from decimal would give.
    edit.setText(QStringLiteral(" 12 "));
    edit.SetEditType(etHex);
    QCOMPARE(edit.text(), QStringLiteral("0012"));
    // A string field accepts any text, so the blanks at both ends must survive the change of type.
    edit.setText(QStringLiteral("  free text "));
    edit.SetEditType(etString);
    QCOMPARE(edit.text(), QStringLiteral("  free text "));
}

void TCrossEditTest::autoFocus()
{
    TForm form;
    form.Focus(form.Before);
    // Sent by hand instead of moving the real pointer, which keeps the test independent of where
    // the mouse is. The same event serves both settings, so only the AutoFocus switch differs
    // between them.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), form.Edit->mapToGlobal(QPointF(2, 2)));
    form.Edit->SetAutoFocus(false);
    QCoreApplication::sendEvent(form.Edit, &enter);
    QVERIFY(form.Before->hasFocus());
    form.Edit->SetAutoFocus(true);
    QCoreApplication::sendEvent(form.Edit, &enter);
    QVERIFY(form.Edit->hasFocus());
}

void TCrossEditTest::transmitFieldConfiguration()
{
    TForm form;
    TCrossEdit *tx = form.Edit;
    tx->resize(207, 13);
    tx->SetEditType(etString);
    tx->SetStringCharSet(scFull);
    tx->SetAutoFocus(false);
    QCOMPARE(Background(tx), QColor(192, 192, 192));
    form.Focus(tx);
    QCOMPARE(Background(tx), QColor(255, 255, 255));

    QList<char> pressed;
    // The lambda holds the local list by reference, so keys may reach the field only while this
    // test is running.
    connect(tx, &TCrossEdit::OnKeyPress, this, [&pressed](QObject *, char ch) { pressed += ch; });
    Type(tx, QStringLiteral("XA/B?#013cst"));
    QCOMPARE(tx->text(), QStringLiteral("XA/B?#013cst"));
    // Page keys step numbers only; in a string field they must leave the text as it is.
    QTest::keyClick(tx, Qt::Key_PageUp);
    QTest::keyClick(tx, Qt::Key_PageDown);
    QCOMPARE(tx->text(), QStringLiteral("XA/B?#013cst"));

    // Every release goes on to the window.
    form.Window.Releases = 0;
    QTest::keyRelease(tx, Qt::Key_C);
    QTest::keyRelease(tx, Qt::Key_Return);
    QTest::keyRelease(tx, Qt::Key_Escape);
    QCOMPARE(form.Window.Releases, 3);

    QTest::keyClick(tx, Qt::Key_Return);
    QVERIFY(form.After->hasFocus());
    // Enter is reported to the key handler as a carriage return even though it also moves the
    // focus.
    QCOMPARE(pressed.last(), '\r');
    QCOMPARE(tx->text(), QStringLiteral("XA/B?#013cst"));
    QCOMPARE(Background(tx), QColor(192, 192, 192));
    QVERIFY(!tx->Invalid());

    form.Focus(tx);
    // Up goes to the previous control and Down to the next, so both directions start from Edit
    // again.
    QTest::keyClick(tx, Qt::Key_Up);
    QVERIFY(form.Before->hasFocus());
    form.Focus(tx);
    QTest::keyClick(tx, Qt::Key_Down);
    QVERIFY(form.After->hasFocus());
}

void TCrossEditTest::enterAndArrowsWrapThroughTabOrder()
{
    TForm form;
    form.Edit->SetEditType(etInteger);
    // Enter on the last control wraps to the first; Up on the first wraps to the last.
    QWidget::setTabOrder(form.After, form.Edit);
    // The order is now Before, After, Edit, so Enter has no later control and must go round to
    // Before.
    form.Focus(form.Edit);
    QTest::keyClick(form.Edit, Qt::Key_Return);
    QVERIFY(form.Before->hasFocus());
    // Puts Before behind Edit, which makes the order After, Edit, Before. Up therefore has to land
    // on After.
    QWidget::setTabOrder(form.Edit, form.Before);
    form.Focus(form.Edit);
    QTest::keyClick(form.Edit, Qt::Key_Up);
    QVERIFY(form.After->hasFocus());

    // Each switch governs its own key: the first the arrows, the second Enter. With both off,
    // neither key may take the focus away.
    form.Edit->SetDialogOnCursorKeys(false);
    form.Edit->SetNextDialogOnEnter(false);
    form.Focus(form.Edit);
    QTest::keyClick(form.Edit, Qt::Key_Down);
    QTest::keyClick(form.Edit, Qt::Key_Return);
    QVERIFY(form.Edit->hasFocus());
}

// Supplies main with the application object that widgets need. The moc output has to be included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TCrossEditTest)
#include "tst_crossedit.moc"
