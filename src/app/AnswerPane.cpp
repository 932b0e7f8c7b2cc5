#include "app/AnswerPane.h"

#include "platform/CodePage1250.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <utility>

TAnswerPane::TAnswerPane(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(false);
    setUndoRedoEnabled(false);
    // The selection stays visible when the pane loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
    FDrawPeriod.setSingleShot(true);
    FDrawPeriod.setInterval(DrawPeriodMs);
    connect(&FDrawPeriod, &QTimer::timeout, this, &TAnswerPane::DrawPeriodEnd);
}

void TAnswerPane::WriteAtCaret(const QByteArray &text)
{
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    const QString shown = FromCp1250(lines);
    if (FDrawPeriod.isActive()) {
        // a caret moved meanwhile: what is held goes where it was written
        if (!FHeldBack.isEmpty() && textCursor() != FHeldAt)
            Flush();
        if (FHeldBack.isEmpty())
            FHeldAt = textCursor();
        FHeldBack += shown;
        return;
    }
    Insert(textCursor(), shown, true);
    FDrawPeriod.start();
}

void TAnswerPane::Flush()
{
    if (FHeldBack.isEmpty())
        return;
    // A caret that the user moved meanwhile stays where it was put.
    const bool caretStayed = textCursor() == FHeldAt;
    Insert(FHeldAt, std::exchange(FHeldBack, QString()), caretStayed);
}

void TAnswerPane::Insert(QTextCursor at, const QString &text, bool moveCaret)
{
    at.insertText(text);
    KeepGlyphs(at.block());
    if (moveCaret)
        setTextCursor(at);
}

void TAnswerPane::DrawPeriodEnd()
{
    if (FHeldBack.isEmpty())
        return;
    Flush();
    FDrawPeriod.start();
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
    clear();
}

int TAnswerPane::LineCount()
{
    // Received bytes never hold a line break: only held-back messages must be taken in.
    if (FHeldBack.contains(QLatin1Char('\n')))
        Flush();
    const QTextDocument *doc = document();
    const bool heldForLastLine = !FHeldBack.isEmpty() && FHeldAt.block() == doc->lastBlock();
    const bool lastEmpty = doc->lastBlock().length() <= 1 && !heldForLastLine;
    return doc->blockCount() - (lastEmpty ? 1 : 0);
}

void TAnswerPane::KeepLastLines(int lines)
{
    Flush();
    const int excess = LineCount() - lines;
    if (excess <= 0)
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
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
