/*
 * Builds a modal form with one prompt and one edit field per item and copies the entries into the
 * items' variables once they are confirmed. ShowValues checks the items, fills the fields through
 * the Transfers table and runs the form. Confirm, reached from the OK button or from Enter in the
 * last field, takes a snapshot of the texts and clears FExit. WriteBack converts that snapshot
 * after the form has closed, so nothing is written while the box is open.
 */
#include "dialogs/infoBox.h"

#include "controls/ButtonComps.h"
#include "controls/CrossEdit.h"
#include "dialogs/BoxPlacement.h"
#include "platform/CodePage1250.h"
#include "platform/NumberFormat.h"
#include "text/IntegerNotation.h"

#include <QDialog>
#include <QLabel>
#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

const int Margin = 8;
const int RowStep = 20;
const int LabelToField = 4;
const int FormExtraWidth = 24;
const int OkWidth = 40;
const int LabelsToOk = 10;
const int BelowOk = 32;

// How a kind shows its variable in the field and writes the field's text back; kinds
// without an entry transfer nothing.
struct TValueTransfer {
    QByteArray (*Show)(const void *variable);
    void (*Write)(void *variable, const QByteArray &text);
};

const TValueTransfer NoTransfer{nullptr, nullptr};

// Indexed by ValueKind, so the entries must stay in the numeric order of the kinds. The casts rely
// on Variable pointing to a double, a qint32 or a QByteArray, as the kind says.
const TValueTransfer Transfers[] = {
    NoTransfer, // etBinary
    {[](const void *v) {
         return FormatFloatGeneral(*static_cast<const double *>(v), LocaleDecimalSeparator());
     },
     [](void *v, const QByteArray &text) {
         *static_cast<double *>(v) = StrToFloat(text, LocaleDecimalSeparator());
     }},        // etFloat
    NoTransfer, // etHex
    {[](const void *v) { return QByteArray::number(*static_cast<const qint32 *>(v)); },
     [](void *v, const QByteArray &text) { *static_cast<qint32 *>(v) = StrToInt(text); }},
    {[](const void *v) { return *static_cast<const QByteArray *>(v); },
     [](void *v, const QByteArray &text) { *static_cast<QByteArray *>(v) = text; }},
};

const TValueTransfer &TransferOf(const TInfoBoxItem &item)
{
    return Transfers[item.ValueKind];
}

void CheckItems(const TInfoBoxItems &items)
{
    for (const TInfoBoxItem &item : items) {
        // Tested before TransferOf is called, since that uses the kind as an array index without a
        // check.
        if (item.ValueKind > etString)
            throw std::invalid_argument("value-entry item of unknown kind");
        // A null variable passes for kinds that transfer nothing, such as etHex.
        if (TransferOf(item).Write && !item.Variable)
            throw std::invalid_argument("value-entry item without a variable");
    }
}

Qt::WindowFlags FormFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

// One right-aligned prompt per item, sized to its text, rows 20 pixels apart.
QList<QLabel *> AddPrompts(QDialog &form, const TInfoBoxItems &items)
{
    QList<QLabel *> labels;
    for (const TInfoBoxItem &item : items) {
        auto *label = new QLabel(FromCp1250(item.Prompt), &form);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The label is appended only afterwards, so the list's size is this row's index: the third
        // prompt sits at 8 + 20 * 2 = 48.
        label->move(Margin, Margin + RowStep * int(labels.size()));
        label->adjustSize();
        labels.append(label);
    }
    return labels;
}

} // namespace

TInfoBoxItem NewInfoItem(const QByteArray &prompt, void *variable, quint8 kind)
{
    return TInfoBoxItem{prompt, variable, kind};
}

TInfoBox::TInfoBox(QObject *owner) : QObject(owner) {}

void TInfoBox::ShowValues(const TInfoBoxItems &items, int fieldWidth)
{
    CheckItems(items);
    // Cancelled is the starting state: Esc, the close box and an empty list leave it set, and no
    // variable is written.
    FExit = true;
    if (items.empty())
        return;

    auto form = std::make_unique<QDialog>();
    form->setWindowFlags(FormFlags());
    form->setWindowTitle(FromCp1250(FCaption));

    const QList<QLabel *> labels = AddPrompts(*form, items);
    int maxWidth = 0;
    for (const QLabel *label : labels)
        maxWidth = std::max(maxWidth, label->width());
    // With one common width the right-aligned prompts end at the same edge beside the fields.
    for (QLabel *label : labels)
        label->resize(maxWidth, label->height());
    int formHeight = labels.back()->y() + labels.back()->height();

    QList<TCrossEdit *> fields;
    for (const TInfoBoxItem &item : items) {
        auto *field = new TCrossEdit(form.get());
        // After the loop this holds the last field's row, which KeyDown compares with the focused
        // field.
        FLastTabPos = int(fields.size());
        field->move(maxWidth + Margin + LabelToField, Margin + RowStep * FLastTabPos);
        field->SetEditType(TEditType(item.ValueKind));
        if (TransferOf(item).Show)
            field->SetText(TransferOf(item).Show(item.Variable));
        field->resize(fieldWidth, field->height());
        connect(field, &TCrossEdit::OnKeyDown, this, [this](QObject *, int key) { KeyDown(key); });
        fields.append(field);
    }
    fields.back()->SetNextDialogOnEnter(false);

    // With prompts 60 wide and fields of 100, the fields run from 72 to 172 within an outer width
    // of 184.
    const int formWidth = fieldWidth + maxWidth + FormExtraWidth;
    auto *ok = new TSelButton(form.get());
    ok->SetCaption("OK");
    ok->SetAlignment(taCenter);
    ok->setGeometry((formWidth - OkWidth) / 2, formHeight + LabelsToOk, OkWidth, ok->height());
    connect(ok, &TSelButton::OnClick, this, [this] { Confirm(); });
    formHeight = ok->y() + ok->height() + BelowOk;

    PlaceBox(*form, parent(), QSize(formWidth, formHeight));
    fields.front()->setFocus();

    FForm = form.get();
    FFields = fields;
    // Both members point into the local form. The guard is declared after it and so clears them
    // before the form is destroyed, also when an exception leaves this method.
    const auto release = qScopeGuard([this] {
        FForm = nullptr;
        FFields.clear();
    });
    form->exec();
    if (FExit)
        return;
    WriteBack(items);
}

// Row by row; a text that does not convert stops the pass at its row.
void TInfoBox::WriteBack(const TInfoBoxItems &items) const
{
    // Rows above a failing one have already been written by then and keep their new values.
    for (size_t row = 0; row < items.size(); ++row) {
        if (TransferOf(items[row]).Write)
            TransferOf(items[row]).Write(items[row].Variable, FConfirmedTexts.at(int(row)));
    }
}

// The fields' key-down events: Enter in the last field confirms, Esc cancels.
void TInfoBox::KeyDown(int key)
{
    if (!FForm)
        return;
    if (key == Qt::Key_Escape) {
        FForm->close();
        return;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The cast gives null when the focus is not on an edit field, and Enter then confirms nothing
    // here.
    auto *active = qobject_cast<TCrossEdit *>(FForm->focusWidget());
    if (enter && active && FFields.indexOf(active) == FLastTabPos)
        Confirm();
}

// The texts are taken as they stand at this moment: closing the window must not re-format
// the field that had the focus.
void TInfoBox::Confirm()
{
    if (!FForm)
        return;
    // Rebuilt in field order, so the text at index n belongs to item n, as WriteBack expects.
    FConfirmedTexts.clear();
    for (const TCrossEdit *field : std::as_const(FFields))
        FConfirmedTexts.append(field->Text());
    FExit = false;
    FForm->close();
}

bool EditValues(QObject *owner, const QByteArray &caption, const TInfoBoxItems &items,
                int fieldWidth)
{
    // The box lives on the stack although owner is its parent: its destructor takes it out of the
    // owner's children.
    TInfoBox box(owner);
    box.SetCaption(caption);
    box.ShowValues(items, fieldWidth);
    return !box.Exit();
}
