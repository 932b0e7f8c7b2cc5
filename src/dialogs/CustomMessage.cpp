#include "dialogs/CustomMessage.h"

#include "dialogs/BoxPlacement.h"
#include "platform/CodePage1250.h"
#include "text/TextUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <utility>

namespace {

const int LabelLeft = 16;
const int LabelTop = 12;
const int LabelToButtons = 18;
const int CaptionPadWidth = 32;
const int CaptionPadHeight = 12;
const int ButtonSpacing = 2;
const int BelowButtons = 40;
const int MinimumGap = 12;
const int EmptyBoxHeight = 240;
const int MaxCaptions = 127;

// The accelerator of a caption: the character after a single "&" ("&&" is a literal "&").
QChar AcceleratorOf(const QString &caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

// The box's window. No button is a cancel button, so Esc does nothing; an accelerator
// letter presses its button also without Alt, as in a classic dialog.
class TMessageForm : public QDialog {
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            return;
        if (QPushButton *button = ButtonFor(*event)) {
            button->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    QPushButton *ButtonFor(const QKeyEvent &event) const
    {
        const Qt::KeyboardModifiers chords =
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if ((event.modifiers() & chords) || event.text().size() != 1)
            return nullptr;
        const QChar letter = event.text().front().toUpper();
        const auto buttons = findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
        for (QPushButton *button : buttons) {
            if (AcceleratorOf(button->text()) == letter)
                return button;
        }
        return nullptr;
    }
};

Qt::WindowFlags FormFlags(bool borderLine, bool closeBox)
{
    if (!borderLine)
        return Qt::Dialog | Qt::FramelessWindowHint;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (closeBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

// The label sized to text in font; multi-line texts give the height of all lines.
QSize Measure(QLabel &label, const QFont &font, const QString &text)
{
    label.setFont(font);
    label.setText(text);
    label.adjustSize();
    return label.size();
}

// Equal gaps before, between and after the buttons; rowWidth is the sum of (width + 2).
void SpreadRow(const QList<QPushButton *> &buttons, int formWidth, int rowWidth)
{
    const int gap = (formWidth - rowWidth) / (int(buttons.size()) + 1);
    int left = gap;
    for (QPushButton *button : buttons) {
        button->move(left, button->y());
        left += button->width() + gap;
    }
}

// The button at the 1-based position takes the focus first; without one, the first button.
void PutFirstInTabOrder(const QList<QPushButton *> &buttons, int position)
{
    if (buttons.isEmpty())
        return;
    QPushButton *first =
        position >= 1 && position <= buttons.size() ? buttons[position - 1] : buttons.front();
    QWidget *previous = first;
    for (QPushButton *button : buttons) {
        if (button == first)
            continue;
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    first->setFocus();
}

} // namespace

TCustomMessage::TCustomMessage(QObject *owner)
    : QObject(owner), FTextFont(QApplication::font()), FButtonsFont(QApplication::font())
{}

void TCustomMessage::ShowChoice(int defaultIndex)
{
    QList<QPushButton *> buttonList;
    auto form = std::make_unique<TMessageForm>();
    // A caption list that gives no button keeps the close box, or the box could not be left.
    const bool hasButtons = !FieldAt(1, '|', FButtons).isEmpty();
    form->setWindowFlags(FormFlags(FBorderLine, !hasButtons));
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, ToQColor(FColor));
    form->setPalette(palette);
    form->setWindowTitle(FromCp1250(FCaption));

    // A "|" in the message is a line break.
    const QString message = FromCp1250(QByteArray(FText).replace('|', '\n'));
    auto *label = new QLabel(form.get());
    label->setTextFormat(Qt::PlainText);
    label->move(LabelLeft, LabelTop);
    const int top = LabelTop + Measure(*label, FTextFont, message).height() + LabelToButtons;

    // With a buddy the label hides "&" and underlines the next letter, as the buttons do, so
    // a caption measures as it will be drawn.
    label->setBuddy(form.get());
    int formHeight = EmptyBoxHeight;
    int rowWidth = 0;
    for (int k = 1; k <= MaxCaptions; ++k) {
        const QByteArray caption = FieldAt(qint8(k), '|', FButtons);
        if (caption.isEmpty())
            break;
        const QSize captionSize = Measure(*label, FButtonsFont, FromCp1250(caption));
        auto *button = new QPushButton(FromCp1250(caption), form.get());
        button->setFont(FButtonsFont);
        button->setGeometry(rowWidth, top, captionSize.width() + CaptionPadWidth,
                            captionSize.height() + CaptionPadHeight);
        buttonList.append(button);
        formHeight = top + button->height() + BelowButtons;
        rowWidth += button->width() + ButtonSpacing;
        connect(button, &QPushButton::clicked, this, [this, k, button] {
            FAnswer = k;
            button->window()->close();
        });
    }
    label->setBuddy(nullptr);
    const QSize textSize = Measure(*label, FTextFont, message);

    const int n = int(buttonList.size());
    int formWidth = textSize.width() + 2 * LabelLeft;
    const int rowNeeds = MinimumGap * (n + 1) + rowWidth;
    if (formWidth < rowNeeds) {
        formWidth = rowNeeds;
        label->move((formWidth - textSize.width()) / 2, LabelTop);
    }
    SpreadRow(buttonList, formWidth, rowWidth);
    PutFirstInTabOrder(buttonList, defaultIndex);

    PlaceBox(*form, parent(), QSize(formWidth, formHeight));

    QDialog *shown = form.get();
    emit BeforeShow(buttonList, this, shown);
    if (shown)
        shown->exec();
    emit AfterShow(buttonList, this, shown);
}

int AskChoice(QObject *owner, const QByteArray &caption, const QByteArray &text,
              const QByteArray &buttons, int defaultIndex)
{
    TCustomMessage message(owner);
    message.SetButtons(buttons);
    message.SetCaption(caption);
    message.SetText(text);
    message.ShowChoice(defaultIndex);
    const int answer = message.Answer();
    return answer != 0 ? answer : defaultIndex;
}
