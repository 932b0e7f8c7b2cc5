#include "app/AnswerPane.h"

#include "platform/CodePage1250.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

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
}

void TAnswerPane::WriteAtCaret(const QByteArray &text)
{
    QByteArray lines = text;
    lines.replace("\r\n", "\n");
    QTextCursor cursor = textCursor();
    cursor.insertText(FromCp1250(lines));
    KeepGlyphs(cursor.block());
    setTextCursor(cursor);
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
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    KeepGlyphs(cursor.block());
    setTextCursor(cursor);
}

void TAnswerPane::ClearPane()
{
    clear();
}

int TAnswerPane::LineCount() const
{
    const QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

void TAnswerPane::KeepLastLines(int lines)
{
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

QByteArray TAnswerPane::PaneText() const
{
    return ToCp1250(toPlainText()).replace("\n", "\r\n");
}

bool TAnswerPane::focusNextPrevChild(bool)
{
    return false;
}

void TAnswerPane::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
