#include "platform/MessageBoxes.h"

#include "platform/CodePage1250.h"

#include <QMessageBox>
#include <QScopedValueRollback>
#include <optional>
#include <utility>

namespace {

const char *const ProgramTitle = "Skalitor";

void ShowBox(QWidget *parent, QMessageBox::Icon icon, const QByteArray &text)
{
    QMessageBox box(icon, QString::fromLatin1(ProgramTitle), FromCp1250(text), QMessageBox::Ok,
                    parent);
    // Error texts quote user input ("'<b>' is not a valid integer value"): never read it as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Runs the action; the text of the error it raised, if any.
std::optional<QByteArray> ErrorOf(const std::function<void()> &action)
{
    try {
        action();
        return std::nullopt;
    } catch (const std::exception &e) {
        return QByteArray(e.what());
    } catch (...) {
        return QByteArray("Unknown error");
    }
}

} // namespace

void ShowMessage(QWidget *parent, const QByteArray &text)
{
    ShowBox(parent, QMessageBox::NoIcon, text);
}

QByteArray ErrorDisplayText(const QByteArray &text)
{
    if (!text.isEmpty() && quint8(text.back()) > quint8('.'))
        return text + '.';
    return text;
}

void ShowErrorDisplay(QWidget *parent, const QByteArray &text)
{
    ShowBox(parent, QMessageBox::Critical, ErrorDisplayText(text));
}

void TErrorGuard::Run(const std::function<void()> &handler)
{
    Guard(handler, false, {});
}

void TErrorGuard::RunQuietly(const std::function<void()> &handler,
                             const std::function<void()> &failed)
{
    Guard(handler, true, failed);
}

void TErrorGuard::Guard(const std::function<void()> &handler, bool quiet,
                        const std::function<void()> &failed)
{
    const std::optional<QByteArray> error = ErrorOf(handler);
    if (!error)
        return;
    if (failed)
        ErrorOf(failed);
    if (!(quiet && FShowing))
        Report(*error);
    else if (failed && FWaiting.isNull())
        FWaiting = *error; // it ended a mode: that is told once the box on screen closes
}

void TErrorGuard::Report(const QByteArray &text)
{
    const bool outermost = !FShowing;
    {
        QScopedValueRollback<bool> showing(FShowing, true);
        ShowErrorDisplay(FParent, text);
    }
    // what waited behind the box is told once the box has closed
    while (outermost && !FWaiting.isNull()) {
        const QByteArray waiting = std::exchange(FWaiting, QByteArray());
        QScopedValueRollback<bool> showing(FShowing, true);
        ShowErrorDisplay(FParent, waiting);
    }
}
