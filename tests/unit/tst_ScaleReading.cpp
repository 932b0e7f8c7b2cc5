// Weighing-scale frames of the common formats, read from single packets and from streams.

#include "scale/ScaleReading.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <iterator>

namespace {

// Every field of a reading in one line, "-" for an empty text and for motion the frame does not
// tell; "none" when there is none.
QByteArray Describe(const std::optional<TScaleReading> &reading)
{
    if (!reading)
        return "none";
    static const char *const kinds[] = {"gross", "net", "tare", "unknown"};
    const auto text = [](const QByteArray &field) { return field.isEmpty() ? "-" : field; };
    const char *motion = !reading->motionKnown ? " - " : reading->stable ? " stable " : " motion ";
    QByteArray line = FormatName(reading->format) + ' ' + text(reading->value) + ' ' +
                      text(reading->unit) + motion + kinds[int(reading->kind)];
    if (!reading->tare.isEmpty())
        line += " tare=" + reading->tare;
    if (reading->overload)
        line += " overload";
    if (reading->underload)
        line += " underload";
    if (reading->checksumFailed)
        line += " checksum-failed";
    return line;
}

// The Toledo checksum by the manuals' rule: the two's complement of the seven low bits of the
// sum of all bytes from STX to CR, in seven bits.
char ToledoChecksum(const QByteArray &bytes)
{
    int sum = 0;
    for (const char c : bytes)
        sum += uchar(c);
    return char((128 - (sum & 0x7F)) & 0x7F);
}

enum class TSum { None, Good, Bad };

// A Toledo frame; without tare digits (nullptr) the short form.
QByteArray Toledo(uchar swa, uchar swb, uchar swc, const char *weight, const char *tare,
                  TSum sum = TSum::Good)
{
    QByteArray frame;
    frame += '\x02';
    frame += char(swa);
    frame += char(swb);
    frame += char(swc);
    frame += weight;
    if (tare)
        frame += tare;
    frame += '\r';
    if (sum != TSum::None) {
        const char good = ToledoChecksum(frame);
        frame += sum == TSum::Good ? good : char((good + 1) & 0x7F);
    }
    return frame;
}

// Status words: SWA 0x28 plus the decimal point code (increment 1, bit 5 set), SWB and SWC
// 0x20 plus their flags.
constexpr uchar Point(int code)
{
    return uchar(0x28 + code);
}
constexpr uchar Net = 0x01;
constexpr uchar Negative = 0x02;
constexpr uchar OutOfRange = 0x04;
constexpr uchar Motion = 0x08;
constexpr uchar Kilograms = 0x10;
constexpr uchar Swb = 0x20;
constexpr uchar Swc = 0x20;

// The documented example: 123.45 lb, gross, stable, tare 0, with its checksum.
const QByteArray ToledoSample("\x02\x2C\x20\x20"
                              "012345"
                              "000000"
                              "\r\x36");

// How a format reads one of its commands: a line that is the command and nothing else; the
// command with an argument after it on its line (an empty one included); or a letter wherever
// it stands, as the WILDCAT reads its ASCII input commands (CR, LF and other letters ignored).
enum class TReads { WholeLine, WithArgument, Anywhere };

// A command that changes a scale (zero, tare, clear, print key, calibration, preset, set,
// switch, key press, reset, power), as the makers' manuals give it. `whileStreaming`: read only
// in a mode in which the scale streams, so a scan, which sends nothing where anything came
// during its listen, never sends it anything.
struct TChangingCommand {
    const char *maker;
    QByteArray command;
    TReads reads;
    bool whileStreaming = false;
};

using R = TReads;
const TChangingCommand ChangingCommands[] = {
    // Toledo continuous (IND445, KERN FTC "TOLEDO Continuous commands"): print, tare, zero,
    // clear, the counting reference, a tare value. Only in Toledo continuous mode, which
    // streams its frames.
    {"toledo continuous", "P", R::Anywhere, true},
    {"toledo continuous", "T", R::Anywhere, true},
    {"toledo continuous", "Z", R::Anywhere, true},
    {"toledo continuous", "C", R::Anywhere, true},
    {"toledo continuous", "S", R::Anywhere, true},
    // WILDCAT ASCII input commands, in demand and in continuous mode: clear, tare, zero. Its P
    // and S send the demand output on this very line: a read.
    {"wildcat", "C", R::Anywhere},
    {"wildcat", "T", R::Anywhere},
    {"wildcat", "Z", R::Anywhere},
    // MT-SICS: zero, tare, tare value, clear tare, reset, display, keys, calibration, power,
    // settings, tests.
    {"mt-sics", "Z", R::WholeLine},
    {"mt-sics", "ZI", R::WholeLine},
    {"mt-sics", "T", R::WholeLine},
    {"mt-sics", "TI", R::WholeLine},
    {"mt-sics", "TA ", R::WithArgument},
    {"mt-sics", "TAC", R::WholeLine},
    {"mt-sics", "@", R::WholeLine},
    {"mt-sics", "D ", R::WithArgument},
    {"mt-sics", "DW", R::WholeLine},
    {"mt-sics", "K ", R::WithArgument},
    {"mt-sics", "C0", R::WithArgument},
    {"mt-sics", "C1", R::WithArgument},
    {"mt-sics", "C2", R::WithArgument},
    {"mt-sics", "C3", R::WithArgument},
    {"mt-sics", "PWR", R::WithArgument},
    {"mt-sics", "M", R::WithArgument},
    {"mt-sics", "TST", R::WithArgument},
    // SMA (LF command CR): zero, tare, clear tare; the SMA-like protocols of Brecknell and
    // Adam: units, power off, hold.
    {"sma", "Z", R::WholeLine},
    {"sma", "T", R::WholeLine},
    {"sma", "C", R::WholeLine},
    {"sma", "U", R::WholeLine},
    {"sma", "X", R::WholeLine},
    {"sma", "L", R::WholeLine},
    // A&D: tare, re-zero (R, Z, ESC T), display on/off (P), print key, mode, display, span,
    // sample, tare value, limits, memory.
    {"a&d", "T", R::WholeLine},
    {"a&d", "Z", R::WholeLine},
    {"a&d", "R", R::WholeLine},
    {"a&d", "\x1bT", R::WholeLine},
    {"a&d", "P", R::WholeLine},
    {"a&d", "PRT", R::WholeLine},
    {"a&d", "U", R::WholeLine},
    {"a&d", "ON", R::WholeLine},
    {"a&d", "OFF", R::WholeLine},
    {"a&d", "CAL", R::WholeLine},
    {"a&d", "SMP", R::WholeLine},
    {"a&d", "PT:", R::WithArgument},
    {"a&d", "HH:", R::WithArgument},
    {"a&d", "HI:", R::WithArgument},
    {"a&d", "LO:", R::WithArgument},
    {"a&d", "LL:", R::WithArgument},
    {"a&d", "MCL", R::WholeLine},
    {"a&d", "MD:", R::WithArgument},
    {"a&d", "UN:", R::WithArgument},
    {"a&d", "CN:", R::WithArgument},
    // Sartorius SBI: tare, filters, key block, restart, adjustment, zero, function keys,
    // the print key to all interfaces; Entris II reads them without ESC as well, each letter
    // then on a line of its own.
    {"sartorius", "\x1bT", R::WholeLine},
    {"sartorius", "\x1bK", R::WholeLine},
    {"sartorius", "\x1bL", R::WholeLine},
    {"sartorius", "\x1bM", R::WholeLine},
    {"sartorius", "\x1bN", R::WholeLine},
    {"sartorius", "\x1bO", R::WholeLine},
    {"sartorius", "\x1bR", R::WholeLine},
    {"sartorius", "\x1bS", R::WholeLine},
    {"sartorius", "\x1bU", R::WholeLine},
    {"sartorius", "\x1bV", R::WholeLine},
    {"sartorius", "\x1bW", R::WholeLine},
    {"sartorius", "\x1bZ", R::WholeLine},
    {"sartorius",
     "\x1b"
     "f",
     R::WithArgument},
    {"sartorius", "\x1bk", R::WithArgument},
    {"sartorius", "\x1bp", R::WithArgument},
    {"sartorius", "\x1bs", R::WithArgument},
    {"sartorius", "\x1bx0", R::WithArgument},
    {"sartorius", "\x1bz", R::WithArgument},
    {"sartorius", "T", R::WholeLine},
    {"sartorius", "K", R::WholeLine},
    {"sartorius", "L", R::WholeLine},
    {"sartorius", "M", R::WholeLine},
    {"sartorius", "N", R::WholeLine},
    {"sartorius", "O", R::WholeLine},
    {"sartorius", "R", R::WholeLine},
    {"sartorius", "S", R::WholeLine},
    {"sartorius", "U", R::WholeLine},
    {"sartorius", "V", R::WholeLine},
    {"sartorius", "W", R::WholeLine},
    {"sartorius", "Z", R::WholeLine},
    {"sartorius", "?", R::WholeLine},
    {"sartorius", "@", R::WholeLine},
    {"sartorius", "f", R::WithArgument},
    {"sartorius", "k", R::WithArgument},
    {"sartorius", "s", R::WithArgument},
    {"sartorius", "x0", R::WithArgument},
    {"sartorius", "z", R::WithArgument},
    // Ohaus: tare, zero, print key (it accumulates in accumulation mode), calibrations, factory
    // reset, auto-print and continuous print, tare value, unit, mode, header and footer text,
    // the MT-SICS switch, and every command led by a number (preset tare, intervals, units).
    {"ohaus", "T", R::WholeLine},
    {"ohaus", "Z", R::WholeLine},
    {"ohaus", "P", R::WholeLine},
    {"ohaus", "C", R::WholeLine},
    {"ohaus", "L", R::WholeLine},
    {"ohaus", "\x1bR", R::WholeLine},
    {"ohaus", "CP", R::WholeLine},
    {"ohaus", "SLP", R::WholeLine},
    {"ohaus", "SLZP", R::WholeLine},
    {"ohaus", "SA", R::WholeLine},
    {"ohaus", "CA", R::WholeLine},
    {"ohaus", "TA ", R::WithArgument},
    {"ohaus", "U ", R::WithArgument},
    {"ohaus", "M ", R::WithArgument},
    {"ohaus", "H ", R::WithArgument},
    {"ohaus", "F ", R::WithArgument},
    {"ohaus", "PSI", R::WholeLine},
    {"ohaus", "POH", R::WholeLine},
    // CAS command mode: zero, tare, enter and print keys, key tare, item number, start.
    {"cas", "ZE", R::WholeLine},
    {"cas", "TR", R::WholeLine},
    {"cas", "HD", R::WholeLine},
    {"cas", "PR", R::WholeLine},
    {"cas", "KT", R::WithArgument},
    {"cas", "MZ", R::WholeLine},
    {"cas", "MT", R::WholeLine},
    {"cas", "PN", R::WithArgument},
    {"cas", "OP", R::WholeLine},
    // Dini Argeo: tare, preset tare (TMAN and the short W), zero, clear, net/gross, print,
    // alibi memory, display, keys, setpoints, tare lock, piece weight, echo.
    {"dini", "T", R::WholeLine},
    {"dini", "TARE", R::WholeLine},
    {"dini", "TMAN", R::WithArgument},
    {"dini", "W", R::WithArgument},
    {"dini", "Z", R::WholeLine},
    {"dini", "ZERO", R::WholeLine},
    {"dini", "C", R::WholeLine},
    {"dini", "CLEAR", R::WholeLine},
    {"dini", "NTGS", R::WholeLine},
    {"dini", "PRNT", R::WholeLine},
    {"dini", "PID", R::WithArgument},
    {"dini", "ALDL", R::WithArgument},
    {"dini", "DISP", R::WithArgument},
    {"dini", "DINT", R::WithArgument},
    {"dini", "KEY", R::WithArgument},
    {"dini", "STPT", R::WithArgument},
    {"dini", "TATO", R::WithArgument},
    {"dini", "TLCK", R::WithArgument},
    {"dini", "CMDSAVE", R::WholeLine},
    {"dini", "SPMU", R::WithArgument},
    {"dini", "ECHO", R::WithArgument},
};

// Every command led by a number: Ohaus's preset tare, intervals and units, the address that
// leads a Dini Argeo's or CAS's commands on a shared line.
bool LedByNumber(const QByteArray &line)
{
    return !line.isEmpty() && line[0] >= '0' && line[0] <= '9';
}

// The lines of bytes as a scale that reads lines sees them: split at CR and at LF, as SMA's
// LF ... CR splits them too.
QByteArrayList LinesOf(const QByteArray &bytes)
{
    QByteArrayList lines;
    QByteArray line;
    for (const char byte : bytes) {
        if (byte == '\r' || byte == '\n') {
            lines << line;
            line.clear();
        } else {
            line += byte;
        }
    }
    return lines << line;
}

// The first command that some format reads as a change in bytes sent to an unknown scale:
// "maker: command", or empty when there is none.
QByteArray ReadAsChange(const QByteArray &bytes)
{
    const QByteArrayList lines = LinesOf(bytes);
    for (const TChangingCommand &changing : ChangingCommands) {
        if (changing.whileStreaming)
            continue;
        const auto read = [&](const QByteArray &line) {
            return changing.reads == R::WholeLine ? line == changing.command
                                                  : line.startsWith(changing.command);
        };
        const bool found = changing.reads == R::Anywhere
                               ? bytes.contains(changing.command)
                               : std::any_of(lines.begin(), lines.end(), read);
        if (found)
            return QByteArray(changing.maker) + ": " + changing.command.toPercentEncoding();
    }
    for (const QByteArray &line : lines)
        if (LedByNumber(line))
            return "a command led by a number: " + line;
    return {};
}

// Everything a scan sends to an unknown scale in one step, in its order.
QByteArray Round()
{
    QByteArray round = RequestLineEnd;
    for (const TReadOnlyRequest &request : ReadOnlyRequests())
        round += request.bytes;
    return round;
}

} // namespace

class TestScaleReading : public QObject {
    Q_OBJECT
private slots:
    void toledoChecksumRule();
    void frames_data();
    void frames();
    void streams_data();
    void streams();
    void streamEdges_data();
    void streamEdges();
    void everyFrameOfAStream_data();
    void everyFrameOfAStream();
    void formatNames();
    void shortReading_data();
    void shortReading();
    void readingOutlivesItsBytes_data();
    void readingOutlivesItsBytes();
    void changesAreTold_data();
    void changesAreTold();
    void readOnlyRequests();
};

void TestScaleReading::toledoChecksumRule()
{
    QCOMPARE(ToledoChecksum(ToledoSample.first(17)), '\x36');
    QCOMPARE(Toledo(0x2C, 0x20, 0x20, "012345", "000000"), ToledoSample);
}

void TestScaleReading::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reading");
    const auto row = [](const char *name, const QByteArray &frame, const char *reading) {
        QTest::newRow(name) << frame << QByteArray(reading);
    };

    // Toledo continuous output
    row("toledo sample", ToledoSample, "toledo 123.45 lb stable gross tare=0.00");
    row("toledo without checksum", ToledoSample.first(17),
        "toledo 123.45 lb stable gross tare=0.00");
    row("toledo bad checksum", ToledoSample.first(17) + '\x37',
        "toledo 123.45 lb - gross tare=0.00 checksum-failed");
    row("toledo checksum with parity bit", ToledoSample.first(17) + '\xB6',
        "toledo 123.45 lb stable gross tare=0.00");
    row("toledo negative net kg",
        Toledo(Point(3), Swb | Net | Negative | Kilograms, Swc, "001250", "000500"),
        "toledo -125.0 kg stable net tare=50.0");
    row("toledo motion", Toledo(Point(4), Swb | Motion, Swc, "012345", "000000"),
        "toledo 123.45 lb motion gross tare=0.00");
    row("toledo overload", Toledo(Point(2), Swb | OutOfRange | Kilograms, Swc, "999999", "000000"),
        "toledo - kg stable gross tare=0 overload");
    row("toledo underload",
        Toledo(Point(2), Swb | OutOfRange | Negative | Kilograms, Swc, "000010", "000000"),
        "toledo - kg stable gross tare=0 underload");
    row("toledo SWB bit 5 clear", Toledo(Point(4), 0x00, Swc, "012345", "000000"),
        "toledo 123.45 lb stable gross tare=0.00");
    row("toledo SWB is CR", Toledo(Point(4), Net | OutOfRange | Motion, Swc, "012345", "000000"),
        "toledo - lb motion net tare=0.00 overload");
    row("toledo grams", Toledo(Point(1), Swb, Swc | 1, "012340", "000100"),
        "toledo 12340 g stable gross tare=100");
    row("toledo tonnes", Toledo(Point(5), Swb, Swc | 2, "001500", "000000"),
        "toledo 1.500 t stable gross tare=0.000");
    row("toledo ounces", Toledo(Point(3), Swb, Swc | 3, "000125", "000000"),
        "toledo 12.5 oz stable gross tare=0.0");
    row("toledo tons", Toledo(Point(2), Swb, Swc | 6, "000012", "000000"),
        "toledo 12 ton stable gross tare=0");
    row("toledo no unit", Toledo(Point(2), Swb, Swc | 7, "000012", "000000"),
        "toledo 12 - stable gross tare=0");
    row("toledo unused unit code", Toledo(Point(2), Swb | Kilograms, Swc | 4, "000012", "000000"),
        "toledo 12 kg stable gross tare=0");
    row("toledo dummy zeros", Toledo(Point(0), Swb, Swc, "123400", "000000"),
        "toledo 123400 lb stable gross tare=0");
    row("toledo five decimals", Toledo(Point(7), Swb, Swc, "012345", "000000"),
        "toledo 0.12345 lb stable gross tare=0.00000");
    row("toledo four decimals", Toledo(Point(6), Swb, Swc, "012345", "010000"),
        "toledo 1.2345 lb stable gross tare=1.0000");
    row("toledo leading blanks", Toledo(Point(4), Swb, Swc, "   250", "      ", TSum::None),
        "toledo 2.50 lb stable gross");
    row("toledo short form", Toledo(Point(4), Swb, Swc, "012345", nullptr, TSum::None),
        "toledo 123.45 lb stable gross");
    row("toledo short form with checksum", Toledo(Point(4), Swb, Swc, "012345", nullptr),
        "toledo 123.45 lb stable gross");
    row("toledo short form bad checksum", Toledo(Point(4), Swb, Swc, "012345", nullptr, TSum::Bad),
        "toledo 123.45 lb - gross checksum-failed");
    row("toledo cut before CR", ToledoSample.first(16), "none");
    row("toledo cut in tare", ToledoSample.first(12), "none");
    row("toledo without STX", ToledoSample.sliced(1), "none");
    row("toledo byte before STX", '\x00' + ToledoSample, "none");
    row("toledo byte after checksum", ToledoSample + '\x02', "none");
    row("toledo letter in weight", Toledo(Point(4), Swb, Swc, "01A345", "000000"), "none");
    row("toledo blank inside weight", Toledo(Point(4), Swb, Swc, "01 345", "000000"), "none");
    row("toledo blank weight", Toledo(Point(4), Swb, Swc, "      ", "000000"), "none");
    row("toledo LF for CR",
        Toledo(Point(4), Swb, Swc, "012345", "000000", TSum::None).replace('\r', '\n'), "none");

    // MT-SICS
    row("mt-sics stable", "S S     100.00 g\r\n", "mt-sics 100.00 g stable unknown");
    row("mt-sics dynamic negative", "S D    -12.50 kg\r\n", "mt-sics -12.50 kg motion unknown");
    row("mt-sics displayed unit", "SU S      1.234 lb\r\n", "mt-sics 1.234 lb stable unknown");
    row("mt-sics leading zeros", "S S   0000.000 kg\r\n", "mt-sics 0.000 kg stable unknown");
    row("mt-sics lone CR", "S S     100.00 g\r", "mt-sics 100.00 g stable unknown");
    row("mt-sics overload", "S +\r\n", "mt-sics - - - unknown overload");
    row("mt-sics underload", "S -\r\n", "mt-sics - - - unknown underload");
    row("mt-sics cannot execute", "S I\r\n", "none");
    row("mt-sics syntax error", "ES\r\n", "none");
    row("mt-sics logical error", "EL\r\n", "none");
    row("mt-sics no unit", "S S     100.00\r\n", "none");
    row("mt-sics unknown status", "S X     100.00 g\r\n", "none");
    row("mt-sics extra field", "S S     100.00 g x\r\n", "none");
    row("mt-sics no terminator", "S S     100.00 g", "none");
    row("mt-sics LF only", "S S     100.00 g\n", "none");

    // SMA SCP-01: LF, five status bytes, weight in 10, unit in 3, CR
    row("sma documented",
        "\n 1G  "
        "     5.025"
        "lb \r",
        "sma 5.025 lb stable gross");
    row("sma net in motion",
        "\n 1NM "
        "    -5.025"
        "kg \r",
        "sma -5.025 kg motion net");
    row("sma over capacity",
        "\nO1G  "
        "   105.025"
        "kg \r",
        "sma - kg stable gross overload");
    row("sma under capacity",
        "\nU1G  "
        "    -0.025"
        "kg \r",
        "sma - kg stable gross underload");
    row("sma centre of zero",
        "\nZ1G  "
        "     0.000"
        "lb \r",
        "sma 0.000 lb stable gross");
    row("sma tare",
        "\n 2T  "
        "     1.000"
        "kg \r",
        "sma 1.000 kg stable tare");
    row("sma high resolution net",
        "\n 1n  "
        "    5.0025"
        "lb \r",
        "sma 5.0025 lb stable net");
    row("sma error dashes",
        "\n 1G  "
        "----------"
        "   \r",
        "none");
    row("sma bad range",
        "\n 0G  "
        "     5.025"
        "lb \r",
        "none");
    row("sma cut", "\n 1G       5.025lb ", "none");
    row("sma unknown command", "\n?\r", "none");

    // A&D
    row("and balance", "ST,+00123.45  g\r\n", "and 123.45 g stable unknown");
    row("and unstable", "US,-00012.50 kg\r\n", "and -12.50 kg motion unknown");
    row("and count", "QT,+00001234 PC\r\n", "and 1234 PC stable unknown");
    row("and out of range", "OL,+999999.9  g\r\n", "and - g - unknown overload");
    row("and out of range negative", "OL,-99999999 PC\r\n", "and - PC - unknown underload");
    row("and balance overload", "OL,+9999999E+19\r\n", "and - - - unknown overload");
    row("and balance underload", "OL,-9999999E+19\r\n", "and - - - unknown underload");
    row("and exponent while stable", "ST,+9999999E+19\r\n", "none");
    row("and a run of digits no field holds", "QT,-" + QByteArray(40, '8') + "HI\r", "none");
    row("and comparison", "ST,OK,+0001.234 kg\r\n", "and 1.234 kg stable unknown");
    row("and indicator gross", "ST,GS,+0013.50kg\r\n", "and 13.50 kg stable gross");
    row("and indicator net", "US,NT,-0002.50kg\r\n", "and -2.50 kg motion net");
    row("and indicator sample",
        "\x53\x54\x2C\x47\x53\x2C\x2B\x30\x31\x31\x2E\x31\x32\x30\x6B\x67\r\n",
        "and 11.120 kg stable gross");
    row("and unknown header", "XX,+00123.45  g\r\n", "none");
    row("and no sign", "ST,00123.45  g\r\n", "none");
    row("and letter in weight", "ST,+001a3.45  g\r\n", "none");
    row("and no unit", "ST,+00123.45\r\n", "none");
    row("and no terminator", "ST,+00123.45  g", "none");
    row("and header only", "ST,\r\n", "none");
    // the indicators' out of range: the digits blank, the sign and the point kept
    row("and indicator overload, blank digits", "OL,GS,+    .  kg\r\n",
        "and - kg - gross overload");
    row("and indicator underload, blank digits", "OL,GS,-    .  kg\r\n",
        "and - kg - gross underload");
    row("and indicator out of range, no point", "OL,NT,+       kg\r\n", "and - kg - net overload");
    row("and indicator LO out of range", "LO,GS,+    .   t\r\n", "and - t - gross overload");
    row("and balance overload, blank digits", "OL,+    .    g\r\n", "and - g - unknown overload");
    row("and blank digits while stable", "ST,GS,+    .  kg\r\n", "none");
    row("and blank digits while unstable", "US,GS,-    .  kg\r\n", "none");
    row("and blank digits, two points", "OL,GS,+  . .  kg\r\n", "none");
    row("and blank digits without a unit", "OL,GS,+    .  \r\n", "none");
    // the 18-byte layout without a sign: 8 characters, a 2-character unit
    row("and 18 bytes unsigned", "ST,GS,000013.5kg\r\n", "and 13.5 kg stable gross");
    row("and 18 bytes blanks", "ST,GS,   245.5 g\r\n", "and 245.5 g stable gross");
    row("and 18 bytes unsigned net moving", "US,NT,   245.5 g\r\n", "and 245.5 g motion net");
    row("and 18 bytes unsigned tare", "ST,TR,00001234kg\r\n", "and 1234 kg stable tare");
    row("and 18 bytes unsigned overload", "OL,GS,    .    t\r\n", "and - t - gross overload");
    row("and 18 bytes lone CR", "ST,GS,   245.5 g\r", "and 245.5 g stable gross");
    row("and unsigned one short", "ST,GS,  245.5 g\r\n", "none");
    row("and unsigned one long", "ST,GS,    245.5 g\r\n", "none");
    row("and unsigned balance", "ST,00123.45 g\r\n", "none");
    row("and unsigned with comparison", "ST,OK,   245.5 g\r\n", "none");
    row("and unsigned weight touches unit", "ST,GS,0000245.5g\r\n", "none");
    row("and unsigned no unit", "ST,GS,   245.5  \r\n", "none");
    // the second header TR and the first header WT
    row("and indicator tare", "ST,TR,+00023.45kg\r\n", "and 23.45 kg stable tare");
    row("and WT header", "WT,+00123.45  g\r\n", "and 123.45 g stable unknown");
    row("and WT indicator", "WT,GS,+0013.50kg\r\n", "and 13.50 kg stable gross");
    row("and unknown second header", "ST,TT,+0013.50kg\r\n", "none");
    row("and WX header", "WX,+00123.45  g\r\n", "none");
    // out of range filled with nines: the filler is no weight
    row("and nines overload indicator", "OL,GS,+9999999kg\r\n", "and - kg - gross overload");

    // CAS 22 bytes: header, GS/NT, device ID and lamp byte, weight in 8, blank, unit in 2
    row("cas stable gross",
        "ST,GS,"
        "1\xC4"
        ",000013.5 kg\r\n",
        "cas 13.5 kg stable gross");
    row("cas unstable net",
        "US,NT,"
        "1\x86"
        ",-00002.5 kg\r\n",
        "cas -2.5 kg motion net");
    row("cas overload",
        "OL,GS,"
        "1\x84"
        ",999999.9 kg\r\n",
        "cas - kg - gross overload");
    row("cas tonnes",
        "ST,GS,"
        "1\xC4"
        ",0013.500  t\r\n",
        "cas 13.500 t stable gross");
    row("cas cut",
        "ST,GS,"
        "1\xC4"
        ",000013.5 kg",
        "none");
    row("cas no device field",
        "ST,GS,"
        "1\xC4\xC4"
        "000013.5 kg\r\n",
        "none");

    // Dini Argeo
    row("dini stable gross", "ST,GS,    12.5,kg\r\n", "dini 12.5 kg stable gross");
    row("dini unstable net", "US,NT,   -1.25,Kg\r\n", "dini -1.25 Kg motion net");
    row("dini overload", "OL,GS,99999999,kg\r\n", "dini - kg - gross overload");
    row("dini underload", "UL,GS,-9999999,kg\r\n", "dini - kg - gross underload");
    row("dini RS-485 code", "01ST,GS,     0.0, g\r\n", "dini 0.0 g stable gross");
    row("dini remote error", "ER,GS,    12.5,kg\r\n", "none");
    row("dini not gross or net", "ST,XX,    12.5,kg\r\n", "none");
    row("dini no unit", "ST,GS,    12.5,\r\n", "none");
    // the extended string: state, scale number, gross and unit, tare mark, tare and unit
    row("dini extended", "ST,1,      12.5kg,        0.5kg\r\n",
        "dini 12.5 kg stable gross tare=0.5");
    row("dini extended preset tare", "US,2,     -12.50kg,PT      1.00kg\r\n",
        "dini -12.50 kg motion gross tare=1.00");
    row("dini extended RS-485 code", "07ST,1,    1234.5 g,        0.0 g\r\n",
        "dini 1234.5 g stable gross tare=0.0");
    row("dini extended overload", "OL,1,  99999999kg,        0.0kg\r\n",
        "dini - kg - gross tare=0.0 overload");
    row("dini extended underload", "UL,1,      -999kg,        0.0kg\r\n",
        "dini - kg - gross tare=0.0 underload");
    row("dini extended units differ", "ST,1,      12.5kg,        0.5lb\r\n", "none");
    row("dini extended tare mark unknown", "ST,1,      12.5kg,XX      0.5kg\r\n", "none");
    row("dini extended scale number of two digits", "ST,12,      12.5kg,        0.5kg\r\n", "none");
    row("dini extended no tare", "ST,1,      12.5kg,  \r\n", "none");
    row("dini extended remote error", "ER,1,      12.5kg,        0.5kg\r\n", "none");

    // Sartorius SBI: 16 characters, or 22 with an ID code
    row("sartorius plain",
        "+ "
        "  123.56"
        " g  \r\n",
        "sartorius 123.56 g stable unknown");
    row("sartorius unstable",
        "- "
        "    12.5"
        "    \r\n",
        "sartorius -12.5 - motion unknown");
    row("sartorius pieces",
        "+ "
        "     253"
        " pcs\r\n",
        "sartorius 253 pcs stable unknown");
    row("sartorius net",
        "N     "
        "+ "
        "  123.56"
        " g  \r\n",
        "sartorius 123.56 g stable net");
    row("sartorius gross",
        "G#    "
        "+ "
        "  123.56"
        " kg \r\n",
        "sartorius 123.56 kg stable gross");
    row("sartorius tare memory",
        "T2    "
        "+ "
        "    5.00"
        " kg \r\n",
        "sartorius 5.00 kg stable tare");
    row("sartorius other ID",
        "Qnt   "
        "+ "
        "     235"
        " pcs\r\n",
        "sartorius 235 pcs stable unknown");
    row("sartorius overload", "      H       \r\n", "sartorius - - - unknown overload");
    row("sartorius underload", "      LL      \r\n", "sartorius - - - unknown underload");
    row("sartorius status high", "Stat      High      \r\n", "sartorius - - - unknown overload");
    row("sartorius status low", "Stat      Low       \r\n", "sartorius - - - unknown underload");
    row("sartorius calibration", "      C       \r\n", "none");
    row("sartorius error", "   Err 54     \r\n", "none");
    row("sartorius status error", "Stat     ERR 123    \r\n", "none");
    row("sartorius one short", "+  123.56 g  \r\n", "none");
    row("sartorius weight touches unit",
        "+ "
        "  123.56"
        "5g  \r\n",
        "none");

    // Ohaus print format
    row("ohaus defender",
        " "
        " "
        " 123.45"
        " "
        "kg   "
        " "
        "G  \r\n",
        "ohaus 123.45 kg stable gross");
    row("ohaus defender negative net unstable",
        "-"
        " "
        "   12.5"
        " "
        "lb   "
        "?"
        "NET\r\n",
        "ohaus -12.5 lb motion net");
    row("ohaus explorer", "    192.21 g       \r\n", "ohaus 192.21 g stable unknown");
    row("ohaus explorer unstable", "      0.01 g     ?\r\n", "ohaus 0.01 g motion unknown");
    row("ohaus tare", "     5.000 kg T\r\n", "ohaus 5.000 kg stable tare");
    row("ohaus no leading column", "192.21 g\r\n", "none");
    row("ohaus unknown unit", "    192.21 apples\r\n", "none");
    row("ohaus total", "    207.80 g  TOTAL\r\n", "none");
    row("ohaus time legend", "    176.30 g ? 00:00:15\r\n", "none");
    row("ohaus no unit", "    192.21\r\n", "none");

    // the console's built-in profiles: their replies and queries are no weight
    row("vorex reply", "A/B=00123SF", "none");
    row("vorex reply with CR LF", "A/B=00123SF\r\n", "none");
    row("vorex query", "XA/B?\r\n", "none");
    row("kelda reply", "000123456", "none");
    row("kelda reply with CR", "000123456\r", "none");
    row("kelda query", "XB\r", "none");
    row("omri reply", "\x02+0001.25kg\x03", "none");
    row("omri query",
        "\x01XA\x02"
        "B?\x04",
        "none");
    row("tarvento reply", "20050026 N+00015.20kg\r\n", "none");
    row("tarvento query", "20050026\r\n", "none");

    // noise
    row("empty", "", "none");
    row("CR LF", "\r\n", "none");
    row("lone CR", "\r", "none");
    row("line noise", QByteArray("\x00\xFF\x13\x11\x7F\r\n", 7), "none");
    row("words", "hello world\r\n", "none");
    row("blank line", "                \r\n", "none");
    row("number alone", "   12.50\r\n", "none");
    row("header alone", "ST\r\n", "none");
    row("answer mode prompt", "?\r\n", "none");
}

void TestScaleReading::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reading);
    QCOMPARE(Describe(ReadFrame(frame)), reading);
    // a stream of one frame holds that frame
    if (reading != "none")
        QCOMPARE(Describe(ReadLastFrame(frame)), reading);
}

void TestScaleReading::streams_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reading");
    const auto row = [](const char *name, const QByteArray &bytes, const char *reading) {
        QTest::newRow(name) << bytes << QByteArray(reading);
    };

    const auto weight = [](const char *digits, TSum sum) {
        return Toledo(Point(4), Swb | Kilograms, Swc, digits, "000000", sum);
    };
    row("toledo with checksums",
        weight("012345", TSum::Good).sliced(5) + weight("012346", TSum::Good) +
            weight("012347", TSum::Good) + weight("012348", TSum::Good).first(9),
        "toledo 123.47 kg stable gross tare=0.00");
    row("toledo without checksums",
        weight("012345", TSum::None).sliced(5) + weight("012346", TSum::None) +
            weight("012347", TSum::None) + weight("012348", TSum::None).first(9),
        "toledo 123.47 kg stable gross tare=0.00");
    row("toledo checksum not yet arrived",
        weight("012346", TSum::Good) + weight("012347", TSum::Good).first(17),
        "toledo 123.47 kg stable gross tare=0.00");
    row("toledo bad checksum last",
        weight("012346", TSum::Good) + weight("012347", TSum::Bad) +
            weight("012348", TSum::Good).first(3),
        "toledo 123.47 kg - gross tare=0.00 checksum-failed");
    // 9999.99 with a tare of 0.02 sums to a checksum that is itself CR
    const QByteArray checksumIsCr = Toledo(Point(4), Swb, Swc, "999999", "000002");
    row("toledo checksum is CR", checksumIsCr + ToledoSample.first(6),
        "toledo 9999.99 lb stable gross tare=0.02");
    row("toledo SWB is CR",
        ToledoSample + Toledo(Point(4), Net | OutOfRange | Motion, Swc, "012345", "000000") +
            ToledoSample.first(2),
        "toledo - lb motion net tare=0.00 overload");
    row("toledo short form",
        Toledo(Point(4), Swb, Swc, "012345", nullptr).sliced(2) +
            Toledo(Point(4), Swb, Swc, "000045", nullptr) + "\x02\x2C",
        "toledo 0.45 lb stable gross");

    row("sma",
        QByteArray("G       5.025lb \r"
                   "\n 1GM      5.030lb \r"
                   "\n 1G       5.035lb \r"
                   "\n 1G    "),
        "sma 5.035 lb stable gross");
    row("and", "0,+00123.45  g\r\nST,+00123.46  g\r\nUS,+00123.47  g\r\nST,+001",
        "and 123.47 g motion unknown");
    row("and ends with CR only", "ST,+00123.46  g\r\nST,+00123.47  g\r",
        "and 123.47 g stable unknown");
    row("dini", "ST,GS,    12.5,kg\r\nST,GS,    12.6,kg\r\nST,G", "dini 12.6 kg stable gross");
    row("mt-sics lone CRs", "S S 1.0 g\rS S 2.0 g\rS S 3", "mt-sics 2.0 g stable unknown");
    row("noise hides a frame", "S S     1.00 g\r\n\x13\x11S S     2.00 g\r\n",
        "mt-sics 1.00 g stable unknown");
    row("ohaus", "2.50 kg    G  \r\n   12.55 kg    G  \r\n   12.", "ohaus 12.55 kg stable gross");
    row("ohaus line cut inside its number", "2.50 kg    G  \r\n   12.", "none");
    row("sartorius", "  123.56 g  \r\n+   123.57 g  \r\n+   12",
        "sartorius 123.57 g stable unknown");
    row("partial frames only", "ST,+001", "none");
    row("noise only", QByteArray("\x00\r\xFF\r\n\x13\r\r\n", 9), "none");
    row("empty", "", "none");
}

void TestScaleReading::streams()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reading);
    QCOMPARE(Describe(ReadLastFrame(bytes)), reading);
}

void TestScaleReading::streamEdges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mayBeCut");
    QTest::addColumn<bool>("mayGoOn");
    QTest::addColumn<QByteArray>("reading");
    const auto row = [](const char *name, const QByteArray &bytes, bool cut, bool goOn,
                        const char *reading) {
        QTest::newRow(name) << bytes << cut << goOn << QByteArray(reading);
    };
    const QByteArray ohaus = "-       1234.5 kg\r\n";
    row("a line at the start, whole", ohaus, false, false, "ohaus -1234.5 kg stable unknown");
    row("a line at the start, maybe cut", ohaus, true, false, "none");
    row("its cut tail is no line", ohaus.sliced(1), true, false, "none");
    row("a line after a line end, not cut", "\r\n" + ohaus.sliced(1), true, false,
        "ohaus 1234.5 kg stable unknown");
    row("the last line of cut bytes", ohaus.sliced(3) + "S S     100.00 g\r\n", true, false,
        "mt-sics 100.00 g stable unknown");
    const QByteArray unchecked = ToledoSample.first(17);
    row("toledo at the end of a packet", unchecked, false, false,
        "toledo 123.45 lb stable gross tare=0.00");
    row("toledo waits for its checksum", unchecked, false, true, "none");
    row("toledo after a frame waits", ToledoSample + unchecked, false, true, "none");
    row("toledo with its checksum", ToledoSample, false, true,
        "toledo 123.45 lb stable gross tare=0.00");
    row("toledo with a bad checksum", unchecked + '\x37', false, true,
        "toledo 123.45 lb - gross tare=0.00 checksum-failed");
    row("toledo followed by the next frame", unchecked + "\x02\x2C", false, true,
        "toledo 123.45 lb stable gross tare=0.00");
    row("another frame does not wait", "S S     100.00 g\r", false, true,
        "mt-sics 100.00 g stable unknown");
}

// Bytes that may begin inside a line or go on after their end: a cut line is never read as a
// line, and a Toledo frame is taken only with its checksum byte or at the packet's end.
void TestScaleReading::streamEdges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mayBeCut);
    QFETCH(bool, mayGoOn);
    QFETCH(QByteArray, reading);
    const TBytesStart start = mayBeCut ? TBytesStart::MayBeCut : TBytesStart::LineStart;
    const TBytesEnd end = mayGoOn ? TBytesEnd::MayGoOn : TBytesEnd::PacketEnd;
    QCOMPARE(Describe(ReadLastFrame(bytes, start, end)), reading);
    // every frame of the bytes: the earlier ones are taken even when the last one waits
    if (!mayBeCut) {
        const std::vector<TFrameAt> frames = ReadFrames(bytes, end);
        if (reading == "none")
            QVERIFY(frames.empty() || frames.back().end < bytes.size());
        else
            QCOMPARE(Describe(frames.back().reading), reading);
    }
}

void TestScaleReading::everyFrameOfAStream_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("readings");
    const auto weight = [](const char *digits, TSum sum) {
        return Toledo(Point(4), Swb | Kilograms, Swc, digits, "000000", sum);
    };
    QTest::newRow("toledo, partial at both ends")
        << weight("012345", TSum::Good).sliced(5) + weight("012346", TSum::Good) +
               weight("012347", TSum::None) + weight("012348", TSum::Good).first(9)
        << QByteArrayList{"toledo 123.46 kg stable gross tare=0.00",
                          "toledo 123.47 kg stable gross tare=0.00"};
    QTest::newRow("toledo checksum is CR")
        << Toledo(Point(4), Swb, Swc, "999999", "000002") + ToledoSample
        << QByteArrayList{"toledo 9999.99 lb stable gross tare=0.02",
                          "toledo 123.45 lb stable gross tare=0.00"};
    QTest::newRow("sma") << QByteArray("G       5.025lb \r"
                                       "\n 1GM      5.030lb \r"
                                       "\n 1G       5.035lb \r"
                                       "\n 1G    ")
                         << QByteArrayList{"sma 5.030 lb motion gross",
                                           "sma 5.035 lb stable gross"};
    QTest::newRow("and") << QByteArray("0,+00123.45  g\r\nST,+00123.46  g\r\nUS,+00123.47  g\r\nST")
                         << QByteArrayList{"and 123.46 g stable unknown",
                                           "and 123.47 g motion unknown"};
    QTest::newRow("mt-sics lone CRs, the first line whole")
        << QByteArray("S S 1.0 g\rS S 2.0 g\rS S 3")
        << QByteArrayList{"mt-sics 1.0 g stable unknown", "mt-sics 2.0 g stable unknown"};
    QTest::newRow("noise hides a frame")
        << QByteArray("S S     1.00 g\r\n\x13\x11S S     2.00 g\r\nS D     3.00 g\r\n")
        << QByteArrayList{"mt-sics 1.00 g stable unknown", "mt-sics 3.00 g motion unknown"};
    QTest::newRow("noise only") << QByteArray("\x00\r\xFF\r\n\x13\r\r\n", 9) << QByteArrayList{};
}

// Every frame of a stream, in order, each where it lies: its bytes alone read as the same
// frame, and the last is the frame ReadLastFrame reads.
void TestScaleReading::everyFrameOfAStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, readings);
    const std::vector<TFrameAt> frames = ReadFrames(bytes);
    QByteArrayList read;
    qsizetype previousEnd = 0;
    for (const TFrameAt &frame : frames) {
        read << Describe(frame.reading);
        QVERIFY(frame.start >= previousEnd && frame.end > frame.start && frame.end <= bytes.size());
        QCOMPARE(Describe(ReadFrame(bytes.sliced(frame.start, frame.end - frame.start))),
                 Describe(frame.reading));
        previousEnd = frame.end;
    }
    QCOMPARE(read, readings);
    QCOMPARE(frames.empty() ? QByteArray("none") : read.last(), Describe(ReadLastFrame(bytes)));
}

void TestScaleReading::formatNames()
{
    const TScaleFormat formats[] = {
        TScaleFormat::Toledo,    TScaleFormat::MtSics, TScaleFormat::Sma, TScaleFormat::AnD,
        TScaleFormat::Sartorius, TScaleFormat::Ohaus,  TScaleFormat::Cas, TScaleFormat::DiniArgeo};
    QSet<QByteArray> names;
    for (const TScaleFormat format : formats) {
        const QByteArray name = FormatName(format);
        QVERIFY(!name.isEmpty());
        names.insert(name);
        QCOMPARE(FormatByName(name), format);
        QCOMPARE(FormatByName(name.toUpper()), format);
    }
    QCOMPARE(names.size(), qsizetype(std::size(formats)));
    QCOMPARE(FormatName(TScaleFormat::MtSics), QByteArray("mt-sics"));
    QCOMPARE(FormatName(TScaleFormat::DiniArgeo), QByteArray("dini"));
    QCOMPARE(FormatByName("Mt-Sics"), TScaleFormat::MtSics);
    QCOMPARE(FormatByName("mettler"), std::nullopt);
    QCOMPARE(FormatByName(""), std::nullopt);
    QCOMPARE(FormatByName("toledo "), std::nullopt);
}

void TestScaleReading::shortReading_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("stable gross") << ToledoSample << QByteArray("123.45 lb");
    QTest::newRow("motion") << QByteArray("S D    -12.50 kg\r\n") << QByteArray("~-12.50 kg");
    QTest::newRow("net") << Toledo(Point(3), Swb | Net | Negative | Kilograms, Swc, "001250",
                                   "000500")
                         << QByteArray("-125.0 kg N");
    QTest::newRow("tare") << QByteArray("\n 2T       1.000kg \r") << QByteArray("1.000 kg T");
    QTest::newRow("no unit") << QByteArray("-     12.5    \r\n") << QByteArray("~-12.5");
    QTest::newRow("overload with a number")
        << QByteArray("OL,+999999.9  g\r\n") << QByteArray("OL");
    QTest::newRow("overload without") << QByteArray("S +\r\n") << QByteArray("OL");
    QTest::newRow("underload") << QByteArray("UL,GS,-9999999,kg\r\n") << QByteArray("UL");
    QTest::newRow("bad checksum") << QByteArray(ToledoSample.first(17) + '\x37')
                                  << QByteArray("CKS?");
    QTest::newRow("overload, blank digits")
        << QByteArray("OL,GS,+    .  kg\r\n") << QByteArray("OL");
    QTest::newRow("tare of an indicator")
        << QByteArray("ST,TR,+00023.45kg\r\n") << QByteArray("23.45 kg T");
    QTest::newRow("every mark") << QByteArray("US,NT,-0002.50kg\r\n") << QByteArray("~-2.50 kg N");
    QTest::newRow("a unit of five letters")
        << QByteArray("S D   -1234.567 lb:oz\r\n") << QByteArray("~-1234.567 lb:oz");
}

void TestScaleReading::shortReading()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, text);
    const std::optional<TScaleReading> reading = ReadFrame(frame);
    QVERIFY(reading);
    QCOMPARE(ShortReading(*reading), text);
}

void TestScaleReading::readingOutlivesItsBytes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("toledo") << ToledoSample;
    QTest::newRow("mt-sics") << QByteArray("S D    -12.50 kg\r\n");
    QTest::newRow("sma") << QByteArray("\n 1NM     -5.025kg \r");
    QTest::newRow("and") << QByteArray("ST,+00123.45  g\r\n");
    QTest::newRow("cas") << QByteArray("US,GS,1\x84,01234.57 kg\r\n");
    QTest::newRow("dini") << QByteArray("ST,GS,    12.5,Kg\r\n");
    QTest::newRow("dini extended") << QByteArray("US,2,     -12.50kg,PT      1.00kg\r\n");
    QTest::newRow("and without a sign") << QByteArray("ST,GS,   245.5 g\r\n");
    QTest::newRow("sartorius") << QByteArray("+      253 pcs\r\n");
    QTest::newRow("ohaus") << QByteArray("    192.21 lb:oz   \r\n");
}

// A reading keeps its texts when the bytes it was read from are overwritten, as the port's
// buffer is by the next chunk, both from a single frame and from a stream's tail.
void TestScaleReading::readingOutlivesItsBytes()
{
    QFETCH(QByteArray, frame);
    for (const bool stream : {false, true}) {
        QByteArray bytes = stream ? "\r\n" + frame : frame;
        bytes.detach();
        const std::optional<TScaleReading> reading =
            stream ? ReadLastFrame(bytes) : ReadFrame(bytes);
        QVERIFY(reading);
        const QByteArray described = Describe(reading);
        const QByteArray shown = ShortReading(*reading);
        bytes.fill('7');
        QCOMPARE(Describe(reading), described);
        QCOMPARE(ShortReading(*reading), shown);
        QCOMPARE(Describe(reading), Describe(ReadFrame(frame)));
    }
}

// Bytes that some known format reads as a change are told: the check below can fail.
void TestScaleReading::changesAreTold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("told");
    QTest::newRow("zero") << QByteArray("\r\nZ\r\n") << QByteArray("wildcat: Z");
    QTest::newRow("a&d's display key") << QByteArray("P\r\n") << QByteArray("a&d: P");
    QTest::newRow("sma's weight request, an entris adjustment")
        << QByteArray("\nW\r") << QByteArray("sartorius: W");
    QTest::newRow("dini's short preset tare") << QByteArray("W12.5\r\n") << QByteArray("dini: W");
    QTest::newRow("dini's read, a line of its own") << QByteArray("READ\r\n") << QByteArray();
    QTest::newRow("a&d's re-zero") << QByteArray("R\r\n") << QByteArray("a&d: R");
    QTest::newRow("sartorius restart without ESC")
        << QByteArray("\r\nS\r\n") << QByteArray("sartorius: S");
    QTest::newRow("sartorius tare, a wildcat letter")
        << QByteArray("\x1bT\r\n") << QByteArray("wildcat: T");
    QTest::newRow("ohaus auto-print interval")
        << QByteArray("5P\r\n") << QByteArray("a command led by a number: 5P");
    QTest::newRow("the counting reference, read only while streaming")
        << QByteArray("SI\r\n") << QByteArray();
}

void TestScaleReading::changesAreTold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, told);
    QCOMPARE(ReadAsChange(bytes), told);
}

// The requests for an unknown scale: one for each format that answers requests, each ending
// its own line, and none read by any known format as a change, alone or as the round sends
// them one after the other.
void TestScaleReading::readOnlyRequests()
{
    QCOMPARE(QByteArray(RequestLineEnd), QByteArray("\r\n"));
    QSet<TScaleFormat> served;
    for (const TReadOnlyRequest &request : ReadOnlyRequests()) {
        const QByteArray shown = request.bytes.toPercentEncoding();
        QVERIFY2(!served.contains(request.format), FormatName(request.format).constData());
        served.insert(request.format);
        QVERIFY2(request.bytes.size() > 2 && request.bytes.endsWith("\r\n"), shown.constData());
        QVERIFY2(!request.bytes.chopped(2).contains('\r') &&
                     !request.bytes.chopped(2).contains('\n'),
                 shown.constData());
        const QByteArray change = ReadAsChange(RequestLineEnd + request.bytes);
        QVERIFY2(change.isEmpty(), (shown + " is read as " + change).constData());
        // no request is itself a frame that a scale would send
        QVERIFY(!ReadFrame(request.bytes));
    }
    const QByteArray change = ReadAsChange(Round());
    QVERIFY2(change.isEmpty(), change.constData());
    const QSet<TScaleFormat> answering = {TScaleFormat::MtSics, TScaleFormat::AnD,
                                          TScaleFormat::Ohaus, TScaleFormat::DiniArgeo,
                                          TScaleFormat::Sartorius};
    QCOMPARE(served, answering);
}

QTEST_APPLESS_MAIN(TestScaleReading)
#include "tst_ScaleReading.moc"
