#pragma once
// The answer pane: a read-only, unwrapped text of CR LF separated lines with a caret that
// the user may move. Writes go to the caret, like typing would.

#include "window/DrawPacer.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <QTextCursor>

class QTextBlock;

class TAnswerPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TAnswerPane(QWidget *parent = nullptr);

    // Replaces the selection (or inserts at the caret); the caret ends after the text.
    // CR LF inside the text starts a new line. A line that never pauses brings hundreds of
    // writes a second: they are drawn as a TDrawPacer paces them, held back within a period. While
    // they go to the end of the text, new lines and trimmed first lines are held with them; any
    // other operation, and the user's own caret moves, take them in first.
    void WriteAtCaret(const QByteArray &text);
    // Inserts the writes held back.
    void Flush();
    // Appends CR LF at the very end and moves the caret there.
    void NewLineAtEnd();
    void ClearPane();
    // Lines of the text, not counting an empty last line: "" is 0, "abc" CR LF is 1.
    int LineCount();
    // Removes first lines until `lines` remain; when it removed any, the caret goes to the end.
    void KeepLastLines(int lines);
    // The pane's text with CR LF line breaks, as code page 1250 bytes.
    QByteArray PaneText();
    // Whether writes are being paced now: within a draw period, the next one is held.
    bool Pacing() const { return FPacer.InPeriod(); }

private:
    static void KeepGlyphs(const QTextBlock &block);
    bool Holding() const;
    int HeldBaseBlocks() const;
    bool LastLineEmptyWithoutBreaks() const;
    bool HoldAtEnd();
    void Insert(QTextCursor at, const QString &text, bool moveCaret);
    void DropHeldLines();
    void RemoveFirstLines(int count);
    bool DrawHeld();

    TDrawPacer FPacer;
    QString FHeldBack;
    QTextCursor FHeldAt;           // where the held-back writes go
    int FHeldBreaks = 0;           // line breaks in FHeldBack
    int FHeldDrop = 0;             // first lines to remove once the held-back writes are in
    bool FHeldReplacesAll = false; // the held-back writes replace the whole text

protected:
    // Tab stays in the pane instead of moving the focus.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
