#include "window/AnswerPane.h"

#include "platform/CodePage1250.h"

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <utility>

TAnswerPane::TAnswerPane(QWidget *parent)
    : QPlainTextEdit(parent), FPacer([this] { return DrawHeld(); })
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(false);
    setUndoRedoEnabled(false);
    // Bytes need no shaping; skipping it halves the cost of laying out a stream's lines.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
    // The selection stays visible when the pane loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

void TAnswerPane::WriteAtCaret(const QByteArray &text)
{
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    const QString shown = FromCp1250(lines);
    if (FPacer.Holds()) {
        // a caret moved meanwhile: what is held goes where it was written
        if (Holding() && textCursor() != FHeldAt)
            Flush();
        if (!Holding())
            FHeldAt = textCursor();
        FHeldBack += shown;
        FHeldBreaks += int(shown.count(QLatin1Char('\n')));
        return;
    }
    Insert(textCursor(), shown, true);
}

bool TAnswerPane::Holding() const
{
    return !FHeldBack.isEmpty() || FHeldDrop > 0 || FHeldReplacesAll;
}

// Lines of the text the held writes go to: the document, or an empty one when they replace it.
int TAnswerPane::HeldBaseBlocks() const
{
    return FHeldReplacesAll ? 1 : document()->blockCount();
}

// New lines and trimmed first lines can be held back too while everything held goes to the
// end of the text, where the caret stands: a stream adds and drops many lines per period.
bool TAnswerPane::HoldAtEnd()
{
    const QTextCursor caret = textCursor();
    if (!FPacer.InPeriod() || caret.hasSelection() || !caret.atEnd())
        return false;
    if (!Holding())
        FHeldAt = caret;
    return caret == FHeldAt;
}

void TAnswerPane::Flush()
{
    if (!Holding())
        return;
    // A caret that the user moved meanwhile stays where it was put.
    const bool caretStayed = textCursor() == FHeldAt;
    QTextCursor at = FHeldAt;
    if (std::exchange(FHeldReplacesAll, false))
        at.select(QTextCursor::Document);
    FHeldBreaks = 0;
    if (!FHeldBack.isEmpty() || at.hasSelection())
        Insert(at, std::exchange(FHeldBack, QString()), caretStayed);
    if (FHeldDrop > 0)
        RemoveFirstLines(std::exchange(FHeldDrop, 0));
}

void TAnswerPane::Insert(QTextCursor at, const QString &text, bool moveCaret)
{
    // By position: the block the selection started in may go with the selection.
    const int start = at.selectionStart();
    at.insertText(text);
    for (QTextBlock block = document()->findBlock(start); block.isValid(); block = block.next()) {
        KeepGlyphs(block);
        if (block == at.block())
            break;
    }
    if (moveCaret)
        setTextCursor(at);
}

bool TAnswerPane::DrawHeld()
{
    if (!Holding())
        return false;
    Flush();
    return true;
}

// A line's layout otherwise drops its shaped glyphs and shapes the whole line again on
// every paint, which the pane does for every received chunk.
void TAnswerPane::KeepGlyphs(const QTextBlock &block)
{
    if (QTextLayout *layout = block.layout())
        layout->setCacheEnabled(true);
}

void TAnswerPane::NewLineAtEnd()
{
    if (HoldAtEnd()) {
        FHeldBack += QLatin1Char('\n');
        ++FHeldBreaks;
        return;
    }
    Flush();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    KeepGlyphs(cursor.block());
    setTextCursor(cursor);
}

void TAnswerPane::ClearPane()
{
    FHeldBack.clear();
    FHeldBreaks = 0;
    FHeldDrop = 0;
    FHeldReplacesAll = false;
    clear();
}

int TAnswerPane::LineCount()
{
    // Line breaks held for the middle of the text are counted once they are in.
    if (FHeldBreaks > 0 && !FHeldAt.atEnd())
        Flush();
    const bool lastEmpty =
        FHeldBreaks > 0 ? FHeldBack.endsWith(QLatin1Char('\n')) : LastLineEmptyWithoutBreaks();
    return HeldBaseBlocks() + FHeldBreaks - (lastEmpty ? 1 : 0) - FHeldDrop;
}

// Whether the last line is empty while no line break is held: asked of the document only
// then, since a stream asks for the line count with every chunk.
bool TAnswerPane::LastLineEmptyWithoutBreaks() const
{
    // The text the held writes go to: the document, or nothing when they replace it all.
    const QTextDocument *doc = document();
    const bool heldForLastLine =
        !FHeldBack.isEmpty() && (FHeldReplacesAll || FHeldAt.block() == doc->lastBlock());
    const bool lastBlockEmpty = FHeldReplacesAll || doc->lastBlock().length() <= 1;
    return lastBlockEmpty && !heldForLastLine;
}

void TAnswerPane::KeepLastLines(int lines)
{
    const int excess = LineCount() - lines;
    if (excess <= 0)
        return;
    if (HoldAtEnd()) {
        FHeldDrop += excess;
        DropHeldLines();
        return;
    }
    Flush();
    RemoveFirstLines(excess);
}

// A trim that takes every line of the document also takes first lines of the held text: those
// go at once, so that a flood holds no more than the pane keeps, and the held text replaces
// the document's.
void TAnswerPane::DropHeldLines()
{
    const int blocks = HeldBaseBlocks();
    if (FHeldDrop < blocks)
        return;
    // The document's last line goes on in the held text, so that line goes as well.
    const int breaks = FHeldDrop - blocks + 1;
    qsizetype end = -1;
    for (int i = 0; i < breaks; ++i) {
        end = FHeldBack.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            break;
    }
    FHeldBack.remove(0, end >= 0 ? end + 1 : FHeldBack.size());
    FHeldBreaks = end >= 0 ? FHeldBreaks - breaks : 0;
    FHeldDrop = 0;
    FHeldReplacesAll = true;
}

void TAnswerPane::RemoveFirstLines(int count)
{
    // Selected by position: moving block by block would lay out every line on the way.
    QTextCursor cursor(document());
    const QTextBlock kept = document()->findBlockByNumber(count);
    if (kept.isValid())
        cursor.setPosition(kept.position(), QTextCursor::KeepAnchor);
    else
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

QByteArray TAnswerPane::PaneText()
{
    Flush();
    return ToCp1250(toPlainText()).replace("\n", "\r\n");
}

bool TAnswerPane::focusNextPrevChild(bool)
{
    return false;
}

void TAnswerPane::keyPressEvent(QKeyEvent *event)
{
    Flush();
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TAnswerPane::mousePressEvent(QMouseEvent *event)
{
    Flush();
    QPlainTextEdit::mousePressEvent(event);
}
