// The weight over time: every reading of the session goes into the trace, which a window of
// its own draws when the technician clicks the reading panel.

#include "window/MainForm.h"
#include "window/TrendWindow.h"

void TKS_MAINFORM::ReadingPanelClick()
{
    if (!FTrendWindow) {
        const TConsoleSession *session = FSession.get();
        FTrendWindow = new TTrendWindow(
            FTrend, [session] { return session->Clock().LocalMsecs(); }, this);
    }
    FTrendWindow->show();
    FTrendWindow->raise();
    FTrendWindow->activateWindow();
}

void TKS_MAINFORM::TraceReading(const TScaleReading &reading, qint64 stamp)
{
    if (FTrend.Add(reading, stamp) && FTrendWindow)
        FTrendWindow->TraceChanged();
}

void TKS_MAINFORM::StartTrace()
{
    FTrend.Clear();
    if (FTrendWindow)
        FTrendWindow->TraceChanged();
}
