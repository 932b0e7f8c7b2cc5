#pragma once
// A small window beside the console that draws the session's readings against time: stable
// readings apart from moving ones, overload and underload at the edges, and beside it the
// current, lowest and highest weight of the span and the spread of the last stable period.
// Ctrl+C puts the readings on the clipboard as CSV. It only looks: closing it changes nothing.

#include "session/WeightTrend.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QTimer;

// The drawing itself, with Qt's own painter.
class TTrendPlot : public QWidget {
    Q_OBJECT
public:
    TTrendPlot(const TWeightTrend &trend, std::function<qint64()> now, QWidget *parent);
    void SetSpanMsecs(qint64 span);
    qint64 SpanMsecs() const { return FSpan; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TWeightTrend &FTrend;
    std::function<qint64()> FNow;
    qint64 FSpan;
};

class TTrendWindow : public QWidget {
    Q_OBJECT
public:
    // The spans to choose from, the first the default.
    static const std::vector<qint64> &SpanChoices();

    // `now` is the local time in the trend's clock.
    TTrendWindow(const TWeightTrend &trend, std::function<qint64()> now, QWidget *parent);

    // The trace took readings or started anew: drawn within a moment, a few times a second
    // at most, however fast the scale sends.
    void TraceChanged();
    void SetSpanMsecs(qint64 span);
    qint64 SpanMsecs() const { return FPlot->SpanMsecs(); }
    // The summary as shown beside the drawing.
    QString SummaryText() const;
    void CopyReadings() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Redraw();

    const TWeightTrend &FTrend;
    std::function<qint64()> FNow;
    TTrendPlot *FPlot;
    QComboBox *FSpanBox;
    QLabel *FSummary;
    QTimer *FPace;
};
