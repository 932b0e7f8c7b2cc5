/*
 * Checks the message box by running it modally and reading its geometry, focus, window flags,
 * pixels and result. ShowChoice and AskChoice return only when the box has ended, so a test first
 * hands WhenModalShown a function that inspects the open box and then closes or answers it. What
 * that function sees is copied into locals of the test and compared after the call returns.
 * Expected positions are not fixed numbers: they are computed from labels measured in the same
 * fonts, so the tests hold for whatever font the machine has.
 */
#include "dialogs/CustomMessage.h"

#include "ModalDriver.h"
#include "PicturePixels.h"
#include "platform/CodePage1250.h"
#include "support/ScreensDir.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// A label's size for a text, measured as the box measures: captions hide their "&".
QSize LabelSize(const QFont &font, const QString &text, bool caption)
{
    QWidget host;
    QLabel label(&host);
    label.setTextFormat(Qt::PlainText);
    // QLabel treats "&" as a shortcut mark only while it has a buddy. Any widget will do for that,
    // so the host serves; without it the "&" would be drawn and make the caption too wide.
    if (caption)
        label.setBuddy(&host);
    label.setFont(font);
    label.setText(text);
    label.adjustSize();
    return label.size();
}

// The layout that the measured sizes give.
struct TExpectedLayout {
    // Size with the window frame, as it is compared with frameGeometry().
    QSize outer;
    QRect label;
    // Left to right, in the order of the captions.
    QList<QRect> buttons;
};

// Example: a text of 100x15 and two captions of 30x15 give top 45, buttons of 62x27 and rowWidth
// 128. The row needs 12 * 3 + 128 = 164, more than 100 + 32, so the width is 164, the label starts
// at 32 and the gap is 12. The buttons stand at 12 and 86, and the height is 45 + 27 + 40 = 112.
TExpectedLayout ExpectedLayout(const QFont &textFont, const QFont &buttonsFont,
                               const QString &message, const QStringList &captions)
{
    const QSize text = LabelSize(textFont, message, false);
    const int top = 12 + text.height() + 18;
    QList<QSize> sizes;
    int rowWidth = 0;
    for (const QString &caption : captions) {
        const QSize c = LabelSize(buttonsFont, caption, true);
        sizes.append(QSize(c.width() + 32, c.height() + 12));
        // The row reserves 2 pixels more for each button than the button is wide. The placing loop
        // below does not step over them, so they end up as extra room at the right: 16 instead of
        // 12 in the example.
        rowWidth += sizes.back().width() + 2;
    }
    const int n = int(captions.size());
    const int needs = 12 * (n + 1) + rowWidth;
    const int width = std::max(text.width() + 32, needs);
    // The label is centred only when the buttons need more width than the text; otherwise it keeps
    // the left margin of 16, also when both need the same.
    const int labelLeft = text.width() + 32 < needs ? (width - text.width()) / 2 : 16;
    // Dividing by n + 1 counts the gaps on both sides of the row, and stays valid for an empty
    // list.
    const int gap = (width - rowWidth) / (n + 1);
    // Without buttons the height is a fixed 240. With buttons the first one's height stands for
    // the row, which works because all captions are single lines in one font.
    TExpectedLayout layout{QSize(width, n ? top + sizes.front().height() + 40 : 240),
                           QRect(labelLeft, 12, text.width(), text.height()),
                           {}};
    int left = gap;
    for (const QSize &size : sizes) {
        layout.buttons.append(QRect(QPoint(left, top), size));
        left += size.width() + gap;
    }
    return layout;
}

// Gives the first label found at any depth, or null if there is none, which callers do not check.
QLabel *LabelOf(QWidget *box)
{
    return box->findChild<QLabel *>();
}

// Tests that index this list take element 0 as the first caption, so it relies on the buttons
// being children of the box in caption order.
QList<QPushButton *> ButtonsOf(QWidget *box)
{
    return box->findChildren<QPushButton *>();
}

QString Utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// For a test with a _data slot, QtTest runs that slot first and then the test once for each row.
// QFETCH finds a column by its name and type, so both must match addColumn exactly.
class TestCustomMessage : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row, also after a failed one, so that a watcher still
    // waiting does not act on the next test's box.
    void cleanup() { CancelModalWatchers(); }
    void layoutFollowsMeasuredSizes_data();
    void layoutFollowsMeasuredSizes();
    void secondLineMovesButtonRowDown();
    void defaultButtonHasFocusFirst_data();
    void defaultButtonHasFocusFirst();
    void keysAnswer_data();
    void keysAnswer();
    void escapeDoesNotClose();
    void clickAnswersPosition();
    void closingWithoutButtonGivesDefault_data();
    void closingWithoutButtonGivesDefault();
    void emptyCaptionListKeepsCloseBox();
    void buttonsRemoveCloseBox();
    void withoutBorderLineNoFrame();
    void beforeShowMayReplaceWindow();
    void answerSurvivesNextShow();
    void fontsAreCopies();
    void centredOnOwnerWindow();
    void colourFillsBackground();
    void timersRunWhileOpen();
    void quitQuestionPicture();
};

// The text and buttons are the bytes given to the box, and captions is the list it should make of
// them. A buttonsPoint of 0 leaves the button font alone; centred tells whether the label must
// start right of the 16 pixel margin.
void TestCustomMessage::layoutFollowsMeasuredSizes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("buttonsPoint");
    QTest::addColumn<bool>("centred");

    QTest::newRow("quit question") << Cp1250("Kilépsz a programból?") << QByteArray("&Igen|&Nem")
                                   << QStringList{"&Igen", "&Nem"} << 0 << false;
    QTest::newRow("port chooser") << Cp1250("Ezen a gépen elérhető portok:")
                                  << QByteArray("COM1|COM3") << QStringList{"COM1", "COM3"} << 0
                                  << false;
    QTest::newRow("scan find") << Cp1250("Mérlegjelet találtam!") << Cp1250("&Ok|keress &Tovább")
                               << QStringList{"&Ok", Utf8("keress &Tovább")} << 0 << true;
    QTest::newRow("long message, short buttons")
        << QByteArray("A message that is much wider than the two buttons below it")
        << QByteArray("a|b") << QStringList{"a", "b"} << 0 << false;
    QTest::newRow("short message, many buttons")
        << QByteArray("?") << QByteArray("eins|zwei|drei|vier|sechs")
        << QStringList{"eins", "zwei", "drei", "vier", "sechs"} << 0 << true;
    // A bar in the message starts a new line, so this label is two lines high.
    QTest::newRow("two lines") << QByteArray("eins|zwei") << QByteArray("&Igen|&Nem")
                               << QStringList{"&Igen", "&Nem"} << 0 << true;
    QTest::newRow("large button font")
        << Cp1250("Kilépsz a programból?") << QByteArray("&Igen|&Nem")
        << QStringList{"&Igen", "&Nem"} << 20 << true;
    // Quotes protect a bar: this gives the two captions a|b and c, without the quotes.
    QTest::newRow("quoted bar") << QByteArray("x") << QByteArray("\"a|b\"|c")
                                << QStringList{"a|b", "c"} << 0 << true;
    // The list stops at the first empty caption, so b never becomes a button.
    QTest::newRow("empty caption ends list")
        << QByteArray("x") << QByteArray("a||b") << QStringList{"a"} << 0 << true;
    QTest::newRow("trailing bar") << QByteArray("x") << QByteArray("a|") << QStringList{"a"} << 0
                                  << true;
}

void TestCustomMessage::layoutFollowsMeasuredSizes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, buttons);
    QFETCH(QStringList, captions);
    QFETCH(int, buttonsPoint);
    QFETCH(bool, centred);

    TCustomMessage message(nullptr);
    message.SetText(text);
    message.SetButtons(buttons);
    if (buttonsPoint) {
        QFont font = message.ButtonsFont();
        font.setPointSize(buttonsPoint);
        message.SetButtonsFont(font);
    }
    // The fonts are read back from the message after any change above, so the expected sizes use
    // the fonts that the box will use.
    const TExpectedLayout expected = ExpectedLayout(
        message.TextFont(), message.ButtonsFont(), FromCp1250(text).replace(u'|', u'\n'), captions);

    QList<QPushButton *> listed;
    // BeforeShow hands over the button list before the box opens; comparing in that order also
    // checks which caption stands where.
    connect(&message, &TCustomMessage::BeforeShow, this,
            [&](QList<QPushButton *> &list, TCustomMessage *, QDialog *&) { listed = list; });
    QSize outer;
    QRect label;
    QList<QRect> placed;
    QStringList shownCaptions;
    // Geometry and captions are copied as values while the box is open; the button pointers are
    // not used after ShowChoice.
    WhenModalShown([&](QWidget *box) {
        outer = box->frameGeometry().size();
        label = LabelOf(box)->geometry();
        for (QPushButton *button : std::as_const(listed)) {
            placed.append(button->geometry());
            shownCaptions.append(button->text());
        }
        box->close();
    });
    message.ShowChoice(1);

    QCOMPARE(shownCaptions, captions);
    QCOMPARE(label, expected.label);
    QCOMPARE(placed, expected.buttons);
    QCOMPARE(outer, expected.outer);
    // Checks that the row really reaches the case it was written for. The comparisons above would
    // also pass if both sides had taken the other branch.
    QCOMPARE(label.left() > 16, centred);
}

void TestCustomMessage::secondLineMovesButtonRowDown()
{
    int oneLineTop = 0;
    int twoLinesTop = 0;
    for (auto [text, top] : {std::pair<const char *, int *>{"eins", &oneLineTop},
                             std::pair<const char *, int *>{"eins|zwei", &twoLinesTop}}) {
        // The init capture copies the pointer, since lambdas can capture a structured binding by
        // its plain name only from C++20.
        WhenModalShown([top = top](QWidget *box) {
            *top = ButtonsOf(box).front()->y();
            box->close();
        });
        AskChoice(nullptr, "", text, "&Igen|&Nem", 1);
    }
    const QFont font = QApplication::font();
    // Subtracting two measured heights leaves just what the second line adds, whatever fixed
    // margins a label has.
    const int lineStep =
        LabelSize(font, "eins\nzwei", false).height() - LabelSize(font, "eins", false).height();
    // With a step of 0 the next check would pass even if the row never moved.
    QVERIFY(lineStep > 0);
    QCOMPARE(twoLinesTop - oneLineTop, lineStep);
}

// The first entry of tabOrder is the focus on opening, each later one the focus after one more
// Tab. With b as default of a, b, c the order is b, a, c and back to b: the default comes first
// and the others keep their order. Indexes count from 1, and one outside the list leaves the first
// button in front.
void TestCustomMessage::defaultButtonHasFocusFirst_data()
{
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<QStringList>("tabOrder");

    QTest::newRow("quit question")
        << QByteArray("&Igen|&Nem") << 1 << QStringList{"&Igen", "&Nem", "&Igen"};
    QTest::newRow("port chooser") << QByteArray("COM1|COM3") << 2
                                  << QStringList{"COM3", "COM1", "COM3"};
    QTest::newRow("middle of three") << QByteArray("a|b|c") << 2 << QStringList{"b", "a", "c", "b"};
    QTest::newRow("zero keeps first") << QByteArray("a|b|c") << 0 << QStringList{"a", "b", "c"};
    QTest::newRow("beyond keeps first") << QByteArray("a|b") << 5 << QStringList{"a", "b"};
}

void TestCustomMessage::defaultButtonHasFocusFirst()
{
    QFETCH(QByteArray, buttons);
    QFETCH(int, defaultIndex);
    QFETCH(QStringList, tabOrder);

    QStringList seen;
    WhenModalShown([&](QWidget *box) {
        for (int i = 0; i < tabOrder.size(); ++i) {
            // Focus on anything but a button is recorded as an empty string, which matches no
            // caption and so fails the comparison.
            auto *focused = qobject_cast<QPushButton *>(box->focusWidget());
            seen.append(focused ? focused->text() : QString());
            QTest::keyClick(KeyTarget(box), Qt::Key_Tab);
        }
        box->close();
    });
    AskChoice(nullptr, "Skalitor", "?", buttons, defaultIndex);
    QCOMPARE(seen, tabOrder);
}

// A QKeySequence holds up to four chords; here each chord is sent as a separate key stroke.
// Answers are button positions counted from 1.
void TestCustomMessage::keysAnswer_data()
{
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("answer");

    const QByteArray yesNo("&Igen|&Nem");
    QTest::newRow("Return presses focused") << yesNo << 1 << QKeySequence(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter") << yesNo << 1 << QKeySequence(Qt::Key_Enter) << 1;
    QTest::newRow("space presses focused") << yesNo << 1 << QKeySequence(Qt::Key_Space) << 1;
    QTest::newRow("letter n") << yesNo << 1 << QKeySequence(Qt::Key_N) << 2;
    QTest::newRow("capital N") << yesNo << 1 << QKeySequence(Qt::SHIFT | Qt::Key_N) << 2;
    QTest::newRow("letter i from Nem") << yesNo << 2 << QKeySequence(Qt::Key_I) << 1;
    QTest::newRow("Alt+N") << yesNo << 1 << QKeySequence(Qt::ALT | Qt::Key_N) << 2;
    // The arrow only moves the focus; Return then presses the button that has it.
    QTest::newRow("arrow then Return")
        << yesNo << 1 << QKeySequence(Qt::Key_Right, Qt::Key_Return) << 2;
    QTest::newRow("Tab then space") << yesNo << 1 << QKeySequence(Qt::Key_Tab, Qt::Key_Space) << 2;
    // X belongs to no caption, so the box must stay open with its focus unchanged, and Return
    // still gives 1.
    QTest::newRow("other letter ignored")
        << yesNo << 1 << QKeySequence(Qt::Key_X, Qt::Key_Return) << 1;
    QTest::newRow("port chooser Return")
        << QByteArray("COM1|COM3") << 2 << QKeySequence(Qt::Key_Return) << 2;
    QTest::newRow("scan find letter t")
        << Cp1250("&Ok|keress &Tovább") << 1 << QKeySequence(Qt::Key_T) << 2;
}

void TestCustomMessage::keysAnswer()
{
    QFETCH(QByteArray, buttons);
    QFETCH(int, defaultIndex);
    QFETCH(QKeySequence, keys);
    QFETCH(int, answer);

    TCustomMessage message(nullptr);
    message.SetButtons(buttons);
    WhenModalShown([&](QWidget *box) {
        // Stops as soon as a key has closed the box, so no later key goes to a hidden window. The
        // key target is asked for again each time because a key may move the focus.
        for (int i = 0; i < keys.count() && box->isVisible(); ++i)
            QTest::keyClick(KeyTarget(box), keys[i].key(), keys[i].keyboardModifiers());
    });
    message.ShowChoice(defaultIndex);
    // Answer() changes only when a button is pressed, while the result of ShowChoice is the
    // default if the box is just closed. Reading Answer() therefore proves the press even where
    // the expected answer equals the default.
    QCOMPARE(message.Answer(), answer);
}

void TestCustomMessage::escapeDoesNotClose()
{
    bool openAfterEscape = false;
    WhenModalShown([&](QWidget *box) {
        QTest::keyClick(KeyTarget(box), Qt::Key_Escape);
        // Lets the event loop run, so that a close that is only queued by Escape would show up
        // too.
        QTest::qWait(50);
        openAfterEscape = box->isVisible();
        // The second button gives 2 while the default is 1, so the result cannot come from the box
        // having been closed.
        ButtonsOf(box).at(1)->click();
    });
    QCOMPARE(AskChoice(nullptr, "Skalitor", Cp1250("Kilépsz a programból?"), "&Igen|&Nem", 1), 2);
    QVERIFY(openAfterEscape);
}

void TestCustomMessage::clickAnswersPosition()
{
    WhenModalShown([](QWidget *box) { QTest::mouseClick(ButtonsOf(box).at(0), Qt::LeftButton); });
    QCOMPARE(AskChoice(nullptr, "Skalitor", "?", "COM1|COM3", 2), 1);
}

// The default comes back exactly as passed in, even 0 or 7 for two buttons: it is not limited to
// the list, though such a value selects no button for the focus.
void TestCustomMessage::closingWithoutButtonGivesDefault_data()
{
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<int>("defaultIndex");

    QTest::newRow("two buttons") << QByteArray("a|b") << 2;
    QTest::newRow("default zero") << QByteArray("a|b") << 0;
    QTest::newRow("default beyond") << QByteArray("a|b") << 7;
    QTest::newRow("no buttons") << QByteArray() << 3;
}

void TestCustomMessage::closingWithoutButtonGivesDefault()
{
    QFETCH(QByteArray, buttons);
    QFETCH(int, defaultIndex);

    WhenModalShown([](QWidget *box) { box->close(); });
    QCOMPARE(AskChoice(nullptr, "", "?", buttons, defaultIndex), defaultIndex);
}

void TestCustomMessage::emptyCaptionListKeepsCloseBox()
{
    // In "|a" the first caption is already empty and ends the list, so it counts as no buttons
    // just like an empty string.
    for (const QByteArray &buttons : {QByteArray(), QByteArray("|a")}) {
        // Starts at -1 so that a watcher that never ran cannot pass for a box with 0 buttons.
        int count = -1;
        Qt::WindowFlags flags;
        QSize outer;
        WhenModalShown([&](QWidget *box) {
            count = int(ButtonsOf(box).size());
            flags = box->windowFlags();
            outer = box->frameGeometry().size();
            box->close();
        });
        AskChoice(nullptr, "", "?", buttons, 1);
        QCOMPARE(count, 0);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(outer.height(), 240);
    }
}

// With buttons the title bar stays but loses its close box and system menu. close() called from
// code still ends the box.
void TestCustomMessage::buttonsRemoveCloseBox()
{
    Qt::WindowFlags flags;
    WhenModalShown([&](QWidget *box) {
        flags = box->windowFlags();
        box->close();
    });
    AskChoice(nullptr, "Skalitor", "?", "&Igen|&Nem", 1);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowSystemMenuHint));
    QVERIFY(!(flags & Qt::FramelessWindowHint));
}

void TestCustomMessage::withoutBorderLineNoFrame()
{
    TCustomMessage message(nullptr);
    message.SetButtons("a|b");
    message.SetBorderLine(false);
    Qt::WindowFlags flags;
    QRect frame;
    QRect client;
    WhenModalShown([&](QWidget *box) {
        flags = box->windowFlags();
        frame = box->frameGeometry();
        client = box->geometry();
        box->close();
    });
    message.ShowChoice(1);
    QVERIFY(flags & Qt::FramelessWindowHint);
    // frameGeometry() includes the window's decorations and geometry() does not, so they are equal
    // only when there are none.
    QCOMPARE(frame, client);
}

void TestCustomMessage::beforeShowMayReplaceWindow()
{
    TCustomMessage message(nullptr);
    message.SetButtons("&Igen|&Nem");
    // Lives on the test's stack, so the test owns it; it must outlast ShowChoice, as its address
    // is compared afterwards.
    QDialog replacement;
    QPointer<QDialog> own;
    QStringList listed;
    QDialog *afterShowWindow = nullptr;
    connect(&message, &TCustomMessage::BeforeShow, this,
            [&](QList<QPushButton *> &buttons, TCustomMessage *sender, QDialog *&form) {
                // A failing QCOMPARE in a lambda is recorded but leaves only the lambda, not the
                // test.
                QCOMPARE(sender, &message);
                for (QPushButton *button : std::as_const(buttons))
                    listed.append(button->text());
                own = form;
                // The handler gets the pointer by reference, so this assignment changes which
                // window ShowChoice runs and which one AfterShow receives.
                form = &replacement;
            });
    connect(
        &message, &TCustomMessage::AfterShow, this,
        [&](QList<QPushButton *> &, TCustomMessage *, QDialog *&form) { afterShowWindow = form; });
    QWidget *shown = nullptr;
    WhenModalShown([&](QWidget *box) {
        shown = box;
        box->close();
    });
    message.ShowChoice(1);

    QCOMPARE(listed, (QStringList{"&Igen", "&Nem"}));
    QCOMPARE(shown, &replacement);
    QCOMPARE(afterShowWindow, &replacement);
    // The QPointer becomes null when its dialog is deleted, so the box's unused own window must be
    // gone by now.
    QVERIFY(own.isNull());
    QCOMPARE(message.Answer(), 0);
}

void TestCustomMessage::answerSurvivesNextShow()
{
    TCustomMessage message(nullptr);
    message.SetButtons("a|b|c");
    QCOMPARE(message.Answer(), 0);
    WhenModalShown([](QWidget *box) { ButtonsOf(box).at(2)->click(); });
    message.ShowChoice(1);
    QCOMPARE(message.Answer(), 3);

    bool closedWhenAfterShow = false;
    // Connected after the first show, so the flag can only come from the second one.
    connect(&message, &TCustomMessage::AfterShow, this,
            [&](QList<QPushButton *> &, TCustomMessage *, QDialog *&form) {
                closedWhenAfterShow = !form->isVisible();
            });
    WhenModalShown([](QWidget *box) { box->close(); });
    message.ShowChoice(1);
    // The second box was closed without a button, so its default of 1 does not overwrite the 3 of
    // the first.
    QCOMPARE(message.Answer(), 3);
    QVERIFY(closedWhenAfterShow);
}

void TestCustomMessage::fontsAreCopies()
{
    TCustomMessage message(nullptr);
    QCOMPARE(message.TextFont(), QApplication::font());
    QFont font = QApplication::font();
    font.setPointSize(17);
    message.SetButtonsFont(font);
    // Changing the caller's font after the call must not reach the message, which still has to
    // report 17.
    font.setPointSize(5);
    QCOMPARE(message.ButtonsFont().pointSize(), 17);

    message.SetButtons("a|b");
    int buttonPoint = 0;
    int labelPoint = 0;
    WhenModalShown([&](QWidget *box) {
        buttonPoint = ButtonsOf(box).front()->font().pointSize();
        labelPoint = LabelOf(box)->font().pointSize();
        box->close();
    });
    message.ShowChoice(1);
    QCOMPARE(buttonPoint, 17);
    QCOMPARE(labelPoint, QApplication::font().pointSize());
}

void TestCustomMessage::centredOnOwnerWindow()
{
    QWidget owner;
    owner.setGeometry(200, 150, 500, 400);
    owner.show();
    // The owner must be on the screen before its frame geometry can serve as the reference.
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QRect frame;
    WhenModalShown([&](QWidget *box) {
        frame = box->frameGeometry();
        box->close();
    });
    AskChoice(&owner, "Skalitor", "?", "a|b", 1);
    const QPoint offset = frame.center() - owner.frameGeometry().center();
    // QRect::center() rounds to whole pixels, so each axis may be off by one: 1,1 adds up to 2 and
    // passes, while 2,1 fails.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestCustomMessage::colourFillsBackground()
{
    TCustomMessage message(nullptr);
    message.SetButtons("a");
    message.SetColor(RGBColor(10, 200, 30));
    QColor corner;
    WhenModalShown([&](QWidget *box) {
        // Pixel 1,1 lies in the margin above and left of the label, so it shows the bare
        // background.
        corner = box->grab().toImage().pixelColor(1, 1);
        box->close();
    });
    message.ShowChoice(1);
    QCOMPARE(corner, QColor(10, 200, 30));
}

void TestCustomMessage::timersRunWhileOpen()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start(10);
    WhenModalShown([](QWidget *box) {
        // The click comes from a timer inside the box's own event loop, after the watcher has
        // returned. With box as context, the call is dropped if the box is destroyed first.
        QTimer::singleShot(200, box, [box] { ButtonsOf(box).at(0)->click(); });
    });
    QCOMPARE(AskChoice(nullptr, "", "?", "a|b", 2), 1);
    // About 20 ticks fit into 200 ms; asking for 5 leaves room for a slow machine, yet still fails
    // if timers stand still while the box is open.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void TestCustomMessage::quitQuestionPicture()
{
    QImage picture;
    QRect label;
    QList<QRect> buttons;
    WhenModalShown([&](QWidget *box) {
        picture = box->grab().toImage();
        label = LabelOf(box)->geometry();
        for (const QPushButton *button : ButtonsOf(box))
            buttons.append(button->geometry());
        box->close();
    });
    AskChoice(nullptr, "Skalitor", Cp1250("Kilépsz a programból?"), "&Igen|&Nem", 1);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(ScreensDir() + QStringLiteral("/quit_question.png")));

    // The question and both captions are drawn, on the box's colour all around them.
    QCOMPARE(buttons.size(), 2);
    // No colour is set for this box, so its background must be the default button face.
    const QColor face = ToQColor(clBtnFace);
    const int width = picture.width();
    const int height = picture.height();
    QVERIFY(Picture::Dark(picture, label) > 40);
    // Shrinking each button by 4 pixels on every side leaves out its border, so that only the dark
    // pixels of the caption count.
    for (const QRect &button : std::as_const(buttons))
        QVERIFY(Picture::Dark(picture, button.adjusted(4, 4, -4, -4)) > 10);
    QVERIFY(Picture::Only(picture, QRect(0, 0, width, label.top()), face));
    QVERIFY(Picture::Only(picture, QRect(0, 0, label.left(), buttons[0].top()), face));
    // QRect::right() and bottom() are the last column and row inside, hence the + 1 here and
    // below. With a label in rows 12 to 26 and buttons from row 45, the strip between them starts
    // at 27 and is 45 - 26 - 1 = 18 rows high.
    QVERIFY(Picture::Only(picture, QRect(label.right() + 1, 0, width, buttons[0].top()), face));
    QVERIFY(Picture::Only(
        picture, QRect(0, label.bottom() + 1, width, buttons[0].top() - label.bottom() - 1), face));
    QVERIFY(Picture::Only(picture, QRect(0, buttons[0].bottom() + 1, width, height), face));
    QVERIFY(Picture::Only(picture,
                          QRect(buttons[0].right() + 1, buttons[0].top(),
                                buttons[1].left() - buttons[0].right() - 1, buttons[0].height()),
                          face));
}

// Supplies main() with the application object that widgets need. The moc include has to follow the
// class, because a Q_OBJECT class in a .cpp file gets its generated code from there.
QTEST_MAIN(TestCustomMessage)
#include "tst_customMessage.moc"
