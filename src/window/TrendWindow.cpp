#include "window/TrendWindow.h"

#include "platform/CodePage1250.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 Minute = 60 * 1000;
// Drawn at most this often while readings pour in, and at least this often so that the time
// axis moves on when they stop.
constexpr int PaceMsecs = 250;
constexpr int TickMsecs = 1000;

const QColor StableColor(0, 128, 0);
const QColor MovingColor(230, 120, 0);
const QColor LimitColor(200, 0, 0);
const QColor GridColor(220, 220, 220);

QString Text(const char *utf8)
{
    return FromCp1250(Cp1250(utf8));
}

// A step of 1, 2 or 5 times a power of ten, at least `rough`.
double NiceStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10.0 * power;
}

qint64 TimeStep(qint64 span)
{
    static const qint64 steps[] = {10000,      15000,      30000,       Minute,
                                   2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute};
    for (qint64 step : steps) {
        if (span / step <= 6)
            return step;
    }
    return 15 * Minute;
}

QString ClockText(qint64 localMsecs)
{
    return QDateTime::fromMSecsSinceEpoch(localMsecs, Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
}

// The weight range drawn: the span's readings with a little room, never narrower than a few
// display steps, so that a steady weight is a line across the middle and not noise blown up.
std::pair<double, double> WeightRange(const TTrendSummary &summary)
{
    const double displayStep = std::pow(10.0, -summary.decimals);
    double low = *summary.lowest;
    double high = *summary.highest;
    const double least = 4 * displayStep;
    if (high - low < least) {
        const double middle = (low + high) / 2;
        low = middle - least / 2;
        high = middle + least / 2;
    }
    const double room = (high - low) * 0.08;
    return {low - room, high + room};
}

struct TScale {
    QRectF area;
    qint64 from = 0;
    qint64 span = 1;
    double low = 0;
    double high = 1;

    double X(qint64 at) const { return area.left() + double(at - from) * area.width() / span; }
    double Y(double weight) const
    {
        return area.bottom() - (weight - low) * area.height() / (high - low);
    }
};

void DrawWeightAxis(QPainter &painter, const TScale &scale, int decimals, const QByteArray &unit)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const double step = NiceStep((scale.high - scale.low) / 5);
    for (double w = std::ceil(scale.low / step) * step; w <= scale.high; w += step) {
        const double y = scale.Y(w);
        painter.setPen(GridColor);
        painter.drawLine(QPointF(scale.area.left(), y), QPointF(scale.area.right(), y));
        painter.setPen(Qt::black);
        const QString label = QString::number(w, 'f', decimals);
        painter.drawText(
            QRectF(0, y - metrics.height() / 2.0, scale.area.left() - 4, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.drawText(QRectF(0, 0, scale.area.left() - 4, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, FromCp1250(unit));
}

void DrawTimeAxis(QPainter &painter, const TScale &scale)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const qint64 step = TimeStep(scale.span);
    for (qint64 t = (scale.from / step + 1) * step; t <= scale.from + scale.span; t += step) {
        const double x = scale.X(t);
        painter.setPen(GridColor);
        painter.drawLine(QPointF(x, scale.area.top()), QPointF(x, scale.area.bottom()));
        painter.setPen(Qt::black);
        const QString label = ClockText(t);
        const double width = metrics.horizontalAdvance(label);
        // a time cut at the edge would be misread
        if (x + width / 2 > painter.device()->width())
            continue;
        painter.drawText(QPointF(x - width / 2, scale.area.bottom() + metrics.ascent() + 3), label);
    }
}

void DrawLimitMark(QPainter &painter, const TScale &scale, qint64 at, bool top)
{
    const double x = scale.X(at);
    const double edge = top ? scale.area.top() : scale.area.bottom();
    const double tip = top ? edge + 7 : edge - 7;
    QPainterPath mark;
    mark.moveTo(x - 4, edge);
    mark.lineTo(x + 4, edge);
    mark.lineTo(x, tip);
    mark.closeSubpath();
    painter.fillPath(mark, LimitColor);
}

// Runs of one state are drawn as one line in its colour; a lone stable reading as a dot.
void DrawReadings(QPainter &painter, const TScale &scale, const TWeightTrend &trend)
{
    const auto &points = trend.Points();
    auto first = std::partition_point(points.cbegin(), points.cend(),
                                      [&](const TTrendPoint &p) { return p.atMsecs < scale.from; });
    const bool sparse = std::distance(first, points.cend()) < scale.area.width() / 4;
    QPolygonF run;
    TTrendState runState = TTrendState::tsMoving;
    auto endRun = [&] {
        if (run.isEmpty())
            return;
        const QColor colour = runState == TTrendState::tsStable ? StableColor : MovingColor;
        painter.setPen(QPen(colour, runState == TTrendState::tsStable ? 2 : 1));
        painter.drawPolyline(run);
        if (sparse) {
            painter.setBrush(colour);
            for (const QPointF &p : run)
                painter.drawEllipse(p, 2, 2);
            painter.setBrush(Qt::NoBrush);
        }
        run.clear();
    };
    for (auto p = first; p != points.cend(); ++p) {
        if (p->state == TTrendState::tsOverload || p->state == TTrendState::tsUnderload) {
            endRun();
            DrawLimitMark(painter, scale, p->atMsecs, p->state == TTrendState::tsOverload);
            continue;
        }
        const QPointF at(scale.X(p->atMsecs), scale.Y(p->weight));
        if (p->state != runState) {
            // the new run starts where the last one ended, so that the line has no gap
            const QPointF joint = run.isEmpty() ? at : run.back();
            endRun();
            run << joint;
            runState = p->state;
        }
        run << at;
    }
    endRun();
}

void DrawLegend(QPainter &painter, const QRectF &area)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const std::pair<QColor, QString> items[] = {{StableColor, Text("stabil")},
                                                {MovingColor, Text("mozgó")},
                                                {LimitColor, Text("túl-/alulterhelés")}};
    double x = area.right();
    for (auto item = std::rbegin(items); item != std::rend(items); ++item) {
        x -= metrics.horizontalAdvance(item->second);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, metrics.ascent()), item->second);
        x -= 14;
        painter.fillRect(QRectF(x, metrics.height() / 2.0 - 1, 10, 3), item->first);
        x -= 12;
    }
}

QString WeightText(std::optional<double> weight, int decimals, const QByteArray &unit)
{
    if (!weight)
        return Text("–");
    return QString::number(*weight, 'f', decimals) + ' ' + FromCp1250(unit);
}

QString CurrentText(const std::optional<TTrendPoint> &current, const QByteArray &unit)
{
    if (!current)
        return Text("–");
    switch (current->state) {
    case TTrendState::tsOverload:
        return Text("túlterhelés");
    case TTrendState::tsUnderload:
        return Text("alulterhelés");
    case TTrendState::tsStable:
        return WeightText(current->weight, current->decimals, unit) + Text(", stabil");
    default:
        return WeightText(current->weight, current->decimals, unit) + Text(", mozgó");
    }
}

} // namespace

TTrendPlot::TTrendPlot(const TWeightTrend &trend, std::function<qint64()> now, QWidget *parent)
    : QWidget(parent), FTrend(trend), FNow(std::move(now)),
      FSpan(TTrendWindow::SpanChoices().front())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TTrendPlot::SetSpanMsecs(qint64 span)
{
    FSpan = span;
    update();
}

QSize TTrendPlot::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(QLatin1Char('0')) * 60, metrics.height() * 16};
}

void TTrendPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = painter.fontMetrics();
    const qint64 now = FNow();
    const TTrendSummary summary = FTrend.Summary(now - FSpan);
    const QRectF whole = QRectF(rect()).adjusted(4, 0, -6, 0);
    DrawLegend(painter, whole);
    if (!summary.lowest) {
        painter.setPen(Qt::darkGray);
        painter.drawText(rect(), Qt::AlignCenter, Text("Ebben az időszakban nem jött súly."));
        return;
    }
    TScale scale;
    std::tie(scale.low, scale.high) = WeightRange(summary);
    const int labelWidth =
        std::max(metrics.horizontalAdvance(QString::number(scale.low, 'f', summary.decimals)),
                 metrics.horizontalAdvance(QString::number(scale.high, 'f', summary.decimals)));
    scale.area = QRectF(whole.left() + labelWidth + 8, metrics.height() * 1.5,
                        whole.width() - labelWidth - 8, whole.height() - metrics.height() * 3 - 4);
    scale.from = now - FSpan;
    scale.span = FSpan;
    DrawWeightAxis(painter, scale, summary.decimals, FTrend.Unit());
    DrawTimeAxis(painter, scale);
    painter.setPen(Qt::gray);
    painter.drawRect(scale.area);
    painter.setClipRect(scale.area.adjusted(-5, -1, 5, 1));
    DrawReadings(painter, scale, FTrend);
}

const std::vector<qint64> &TTrendWindow::SpanChoices()
{
    static const std::vector<qint64> spans = {2 * Minute, 10 * Minute, 30 * Minute, 60 * Minute};
    return spans;
}

TTrendWindow::TTrendWindow(const TWeightTrend &trend, std::function<qint64()> now, QWidget *parent)
    : QWidget(parent, Qt::Window), FTrend(trend), FNow(now),
      FPlot(new TTrendPlot(trend, now, this)), FSpanBox(new QComboBox(this)),
      FSummary(new QLabel(this)), FPace(new QTimer(this))
{
    setWindowTitle(Text("Skalitor - a súly az időben"));
    for (qint64 span : SpanChoices())
        FSpanBox->addItem(QString::number(span / Minute) + Text(" perc"));
    connect(FSpanBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { SetSpanMsecs(SpanChoices().at(std::size_t(index))); });
    FSummary->setTextFormat(Qt::PlainText);
    FSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Text("Az utolsó"), this));
    top->addWidget(FSpanBox);
    top->addStretch();
    top->addWidget(new QLabel(Text("Ctrl+C: a súlyok a vágólapra (CSV)"), this));
    auto *body = new QHBoxLayout;
    body->addWidget(FPlot, 1);
    body->addSpacing(fontMetrics().averageCharWidth());
    body->addWidget(FSummary);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    FPace->setSingleShot(true);
    FPace->setInterval(PaceMsecs);
    connect(FPace, &QTimer::timeout, this, &TTrendWindow::Redraw);
    auto *tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, &TTrendWindow::Redraw);
    tick->start(TickMsecs);
    Redraw();
}

void TTrendWindow::TraceChanged()
{
    if (isVisible() && !FPace->isActive())
        FPace->start();
}

void TTrendWindow::SetSpanMsecs(qint64 span)
{
    FPlot->SetSpanMsecs(span);
    const auto &spans = SpanChoices();
    const auto at = std::find(spans.cbegin(), spans.cend(), span);
    if (at != spans.cend())
        FSpanBox->setCurrentIndex(int(at - spans.cbegin()));
    Redraw();
}

QString TTrendWindow::SummaryText() const
{
    const TTrendSummary summary = FTrend.Summary(FNow() - SpanMsecs());
    const QByteArray &unit = FTrend.Unit();
    return Text("most:\n  ") + CurrentText(summary.current, unit) + Text("\nlegkisebb:\n  ") +
           WeightText(summary.lowest, summary.decimals, unit) + Text("\nlegnagyobb:\n  ") +
           WeightText(summary.highest, summary.decimals, unit) +
           Text("\naz utolsó stabil szakasz\ningadozása:\n  ") +
           WeightText(summary.stableSpread, summary.decimals, unit);
}

void TTrendWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Redraw();
}

void TTrendWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        CopyReadings();
    else
        QWidget::keyPressEvent(event);
}

void TTrendWindow::CopyReadings() const
{
    QGuiApplication::clipboard()->setText(FromCp1250(FTrend.Csv()));
}

void TTrendWindow::Redraw()
{
    if (!isVisible())
        return;
    FSummary->setText(SummaryText());
    FPlot->update();
}
