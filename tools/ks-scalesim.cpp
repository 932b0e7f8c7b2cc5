// ks-scalesim: a weighing scale on a pseudo-terminal, for trying the console without one.

#include "scalesim/FormatFrames.h"
#include "scalesim/FormatScale.h"
#include "scalesim/PtyDevice.h"
#include "scalesim/RecordReplay.h"
#include "scalesim/ScalePresets.h"
#include "scalesim/ScaleSimulator.h"
#include "text/ConvertError.h"
#include "text/EscapeNotation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest wait in THost::TimeoutMs while nothing is due sooner. It bounds how stale the console's
// line settings can get: Run reads them again on each pass while the adapter is in.
constexpr int SettingsPollMs = 20;
constexpr size_t ReadChunk = 65536;
// Both the threshold and the amount of a refill: once fewer than 65536 bytes are pending, Run asks
// FScale.Burst for 65536 more.
constexpr size_t BurstRefill = 65536;
// 1 MiB (1048576 bytes) that Queue lets pile up while the console doesn't read; a chunk that would
// pass it is dropped whole.
constexpr size_t PendingLimit = 1 << 20;
// Differs from the 2 of Fail, so a calling script can tell a missing privilege from a bad command
// line.
constexpr int UnplugRefusedStatus = 3;

// This is a printf format, not plain text: the first %s takes PresetList and the second
// FormatList, in the order --help passes them. A literal percent sign added here has to be written
// as two.
const char Usage[] =
    "Usage: ks-scalesim [options]\n"
    "Plays a weighing scale on a new pseudo-terminal until stopped (Ctrl+C, SIGTERM).\n"
    "The first line of output is the device path; point the console at it with\n"
    "  ks --port PATH\n"
    "\n"
    "The scale:\n"
    "  --preset NAME         a scale by its profile name, in any letter case:\n"
    "%s"
    "  --settings B,P,D,S    the scale's own line settings, e.g. 9600,E,7,2 (stop bits\n"
    "                        1, 1.5 or 2); default 4800,N,8,1\n"
    "  --query TEXT          the query it answers (escape notation: #013 and @0D are CR)\n"
    "  --reply TEXT          its answer, also the frame it streams\n"
    "  --stream MS           sends the reply every MS milliseconds unasked, like a\n"
    "                        continuous-output scale\n"
    "\n"
    "A scale of a common format (instead of --preset, --query and --reply):\n"
    "  --format NAME         its frames, as the makers' manuals lay them out, and the\n"
    "                        answers to its read-only requests; other formats'\n"
    "                        requests are left unanswered (an mt-sics scale answers ES\n"
    "                        to them). NAME, its usual unit, and how it is read:\n"
    "%s"
    "                        A streaming format sends a frame every 100 ms, or every\n"
    "                        MS of --stream; --stream makes the others stream too\n"
    "  --weight W            the weight shown, as decimal text: 123.45, -12.5; the\n"
    "                        frame keeps its digits (default 0.00)\n"
    "  --unit U              the unit shown (default: the format's usual unit)\n"
    "  --motion-settles MS   the weight moves for MS milliseconds after the start,\n"
    "                        flagged as the format flags it and wobbling in its last\n"
    "                        digit, then it is stable; requests for a stable weight\n"
    "                        (S, SP) are answered once it is\n"
    "  --net                 a net weight (formats that tell net from gross)\n"
    "  --tare T              the tare digits of a toledo frame (default zeros)\n"
    "  --overload            out of range: over capacity, or under zero with a\n"
    "                        negative weight (formats that mark it)\n"
    "\n"
    "Playing the other side (to test the console's answer mode):\n"
    "  --ask TEXT            sends TEXT to the console and logs how long the answer took\n"
    "  --ask-every MS        repeats the question every MS milliseconds (default: once)\n"
    "  --expect TEXT         the answer awaited (default: the first bytes that come)\n"
    "  --ask-tail TEXT       sends TEXT after each question too, while the console answers\n"
    "  --tail-after MS       that many milliseconds after the question (default 0)\n"
    "  --stall MS            reads nothing for MS milliseconds after each question, so that\n"
    "                        a long answer fills the line and the console's write waits\n"
    "\n"
    "Playing a recorded scale:\n"
    "  --replay FILE         plays what a console received in FILE, a record written by\n"
    "                        ks --log, at the record's line settings (the rate Custom at\n"
    "                        9600, as the console's port runs it): the chunks before\n"
    "                        the record's first query come unasked, with their recorded\n"
    "                        gaps, from the moment the console opens the line; at each\n"
    "                        recorded query the replay waits until the console sends it,\n"
    "                        then the chunks that followed it come, timed from it. The\n"
    "                        record is read as it plays. Damaged lines (a record cut off\n"
    "                        by a full disk, also inside an escape) are named on standard\n"
    "                        error and skipped, and so is what comes before the record's\n"
    "                        first session (a file that holds none in its first 4 MiB is\n"
    "                        refused). The gaps are real time, also across a change of\n"
    "                        summer time; where a session begins, or the port opens again\n"
    "                        (after it broke, or after another port), the time starts again\n"
    "                        without the pause\n"
    "  --replay-port NAME    plays the events of the port NAME as the record names it, e.g.\n"
    "                        /dev/ttyUSB1 (default: the first port the record opens); the\n"
    "                        other ports' events are left out\n"
    "  --loop                plays the record again from its start once it is over, after\n"
    "                        a pause of at least 10 ms\n"
    "\n"
    "Line tests:\n"
    "  --garbage             sends all 256 byte values in turn, endlessly, at full speed\n"
    "  --flood               sends one packet that never ends, at full speed\n"
    "  --hangup-after SEC    hangs the line up after SEC seconds and ends; SIGUSR1 does the\n"
    "                        same at any time\n"
    "  --unplug-after SEC    pulls the adapter out after SEC seconds, as the kernel does:\n"
    "                        the terminal is hung up for everyone who has it open (end of\n"
    "                        file on read), then it is closed and its device node is gone;\n"
    "                        needs CAP_SYS_ADMIN (exit status 3 without it)\n"
    "  --replug-after SEC    plugs the same scale back SEC seconds after the unplug, on a\n"
    "                        fresh pseudo-terminal (logged as \"replugged PATH\")\n"
    "  --replug-as SEC       as --replug-after, but on a pseudo-terminal of another number\n"
    "                        than the one pulled out, as an adapter moved to another USB\n"
    "                        socket; the old number stays free for the next terminal that\n"
    "                        is opened, and SIGUSR2 plugs back the same way. Not with\n"
    "                        --replug-after\n"
    "  --link PATH           keeps a symbolic link PATH to the current pseudo-terminal, as\n"
    "                        udev keeps /dev/serial/by-id: gone while unplugged, back at\n"
    "                        every replug; point the console at PATH\n"
    "                        SIGUSR2 pulls the adapter out or plugs it back at any time\n"
    "\n"
    "Output:\n"
    "  --log FILE            writes the log to FILE instead of standard output\n"
    "  --version             the version\n"
    "  --help                this text\n"
    "\n"
    "The log has one line per event, starting with the seconds since start: every chunk\n"
    "received (\"rx\", its length and bytes in hexadecimal, the console's settings and\n"
    "whether they match the scale's), every answer or frame sent, every change of the\n"
    "console's settings, and the hang-up; while replaying, each recorded query heard (by\n"
    "its line of the record) and a query awaited for more than 3 s. At the hang-up and\n"
    "when stopped, \"received N bytes in all\" counts every byte the console sent.\n"
    "\n"
    "A pseudo-terminal carries only the baud rate and the stop bits: the kernel keeps it at\n"
    "8 data bits without parity whatever the console sets. So the scale compares only those\n"
    "two settings with its own (the log shows the others as \"?\"). It answers its query\n"
    "(or its format's requests) while they match; while they differ it answers every chunk\n"
    "it receives with its reply (or its format's frame) as a UART at the console's settings\n"
    "would read it (garbled).\n";

// The handler only sets these flags and THost::Run acts on them. Run clears just GPlugAsked, since
// the other two end its loop. Several SIGUSR2 that arrive before Run looks count as one.
volatile std::sig_atomic_t GHangUpAsked = 0;
volatile std::sig_atomic_t GPlugAsked = 0;
volatile std::sig_atomic_t GStopAsked = 0;
// Self-pipe between OnSignal, which writes to end 1, and THost::Wait, which polls end 0. Both are
// -1 until InstallSignals runs.
int GWakePipe[2] = {-1, -1};

// Sets the flag first and then writes the byte, so whoever is woken by the pipe finds the flag
// set. A signal that lands after Run has tested the flags but before poll still ends the wait at
// once, because the byte is already in the pipe. SIGINT, SIGTERM and SIGHUP all fall to the last
// branch.
void OnSignal(int number)
{
    // The write below may change errno, and the interrupted code may be about to read it after a
    // failed call of its own.
    const int saved = errno;
    if (number == SIGUSR1)
        GHangUpAsked = 1;
    else if (number == SIGUSR2)
        GPlugAsked = 1;
    else
        GStopAsked = 1;
    const char byte = 0;
    // The pipe doesn't block, so a full one makes this fail. That loses nothing: the unread bytes
    // already wake poll, and the flag carries the meaning.
    [[maybe_unused]] const ssize_t ignored = ::write(GWakePipe[1], &byte, 1);
    errno = saved;
}

// Milliseconds on the monotonic clock, which a change of the wall clock doesn't move; only
// differences between two values mean anything. 12 s and 500000 ns give 12000.5.
double NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// When the adapter is pulled out and plugged back; negative: never by itself.
struct TPlugPlan {
    // 0 is a real plan, an unplug on the first pass of Run; only a negative value means never.
    int unplugAfterMs = -1;       // from the start
    // Also counts from an unplug asked for by SIGUSR2, since THost::Unplug notes the time in both
    // cases.
    int replugAfterMs = -1;       // from the unplug
    bool replugElsewhere = false; // on a pseudo-terminal of another number
    // Empty when no link is wanted; TStableLink then does nothing.
    std::string linkPath;
};

// What ParseOptions gathers. The "given" flags remember that an option was used, which the values
// alone can't tell, so that SetUpFormat and LoadReplay can refuse contradictions once all options
// are read, whatever their order.
struct TOptions {
    TScaleConfig config;
    TPlugPlan plug;
    std::string logPath;
    std::string replayPath;
    QByteArray replayPort;
    // Set by --settings only, not by --preset. LoadReplay keeps config.line when this is true and
    // takes the record's settings otherwise.
    bool settingsGiven = false;
    bool presetGiven = false;
    bool formatGiven = false;
    bool formatDetailsGiven = false; // --weight and its kin
    TFormatPlay play;
};

// Fills the second %s of Usage. resize pads the name to 11 columns and the unit to 4, so a
// 7-letter name gets 4 spaces; it would also cut a longer one, so the widths must grow with the
// longest entry.
std::string FormatList()
{
    std::string list;
    for (const TSimFormatInfo &info : SimFormats()) {
        std::string name = info.name;
        name.resize(11, ' ');
        std::string unit = info.defaultUnit;
        unit.resize(4, ' ');
        list += "                          " + name + unit + info.requests + "\n";
    }
    return list;
}

// Shows the query and reply as the preset writes them, before Decoded, so control characters stay
// visible as escapes in the help.
std::string PresetList()
{
    std::string list;
    for (const TScalePreset &preset : ScalePresets())
        list += "                          " + preset.name + "  " + SimLineText(preset.line) +
                ", query \"" + preset.query + "\", reply \"" + preset.reply + "\"\n";
    return list;
}

// Ends the program with status 2. std::exit doesn't unwind the stack, so destructors of live
// locals don't run: once a THost exists, errors have to be thrown instead, or its symbolic link
// would stay behind.
[[noreturn]] void Fail(const std::string &message)
{
    std::fprintf(stderr, "ks-scalesim: %s\n", message.c_str());
    std::exit(2);
}

// Turns escape notation into raw bytes. A malformed escape ends the program through Fail, so
// callers need no check. The result may hold zero bytes, which is why it is a std::string and not
// a C string.
std::string Decoded(const char *text)
{
    try {
        return DecodeEscapes(QByteArray(text)).toStdString();
    } catch (const EConvertError &error) {
        Fail(error.what());
    }
}

// Accepts what strtod reads, so "1.5" and "1e3" pass. Empty text fails because nothing was read,
// and "12ms" because something is left over. The comparison is negated so that NaN, which compares
// false with everything, is refused too. The cap of 1e9 keeps the value within an int for
// Milliseconds.
double NonNegative(const char *text, const char *unit)
{
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end || !(value >= 0 && value <= 1e9))
        Fail(std::string("not a number of ") + unit + ": " + text);
    return value;
}

// Drops the fraction: "2.9" is 2 and "0.5" is 0. A caller that can't use 0 raises it itself, as
// --stream does.
int Milliseconds(const char *text)
{
    return int(NonNegative(text, "milliseconds"));
}

// Seconds with a fraction, as milliseconds: "1.5" is 1500.
int SecondsAsMilliseconds(const char *text)
{
    // Anything over 1e6 seconds is lowered to that without a message, so the product is at most
    // 1e9 and fits an int.
    return int(std::lround(std::min(NonNegative(text, "seconds"), 1e6) * 1000.0));
}

// ParseDecimalWeight returns an empty optional for text it can't read; that ends the program here,
// so callers get a weight in any case.
TDecimalWeight Weight(const char *text)
{
    const std::optional<TDecimalWeight> weight = ParseDecimalWeight(text);
    if (!weight)
        Fail(std::string("not a weight: ") + text + " (decimal text such as 123.45 or -12.5)");
    return *weight;
}

// The scale of --format, checked against what its frames can show.
void SetUpFormat(TOptions &options)
{
    TScaleConfig &config = options.config;
    if (!options.formatGiven) {
        if (options.formatDetailsGiven)
            Fail("--weight, --unit, --tare, --net, --overload and --motion-settles describe a "
                 "scale of --format NAME");
        return;
    }
    // A format brings its own requests and frames, so a second source of answers is refused.
    // presetGiven is tested as well as the texts, so a preset counts even if its query and reply
    // were empty.
    if (options.presetGiven || !config.query.empty() || !config.reply.empty() ||
        config.burst != TBurstKind::None)
        Fail("--format plays a scale of its own: leave out --preset, --query, --reply, "
             "--garbage and --flood");
    // An empty string means the format can show the chosen weight, unit and flags; otherwise the
    // text is the reason, shown to the user as it is.
    const std::string problem = CheckFormatPlay(options.play);
    if (!problem.empty())
        Fail(problem);
    // Set only after the check has passed. LoadReplay tests this field to refuse --format together
    // with --replay.
    config.format = options.play;
}

// The record's chunks and settings become the scale; what else would answer is refused.
void LoadReplay(TOptions &options)
{
    TScaleConfig &config = options.config;
    if (!config.query.empty() || !config.reply.empty() || config.streamEveryMs > 0 ||
        !config.ask.empty() || config.burst != TBurstKind::None || config.format)
        Fail("--replay plays the record alone: leave out --preset, --format, --query, --reply, "
             "--stream, --ask, --garbage and --flood");
    // The notes are printed before the error is looked at, so the user sees which lines were
    // skipped even when the record can't be played.
    const TRecordReading reading = ReadRecordFile(options.replayPath, options.replayPort);
    for (const std::string &note : reading.notes)
        std::fprintf(stderr, "ks-scalesim: %s\n", note.c_str());
    if (!reading.error.empty())
        Fail("cannot replay " + reading.error);
    config.replay = reading.script;
    // Overwrites the default or preset line with the record's; an explicit --settings wins.
    if (!options.settingsGiven)
        config.line = config.replay.line;
}

TOptions ParseOptions(int argc, char **argv)
{
    // getopt_long returns these values. They start at 1 and must stay clear of 63, the code of the
    // '?' it returns for an unknown option or a missing argument.
    enum {
        oPreset = 1,
        oSettings,
        oQuery,
        oReply,
        oStream,
        oFormat,
        oWeight,
        oUnit,
        oMotion,
        oNet,
        oTare,
        oOverload,
        oAsk,
        oAskEvery,
        oExpect,
        oAskTail,
        oTailAfter,
        oStall,
        oGarbage,
        oFlood,
        oHangUp,
        oUnplug,
        oReplug,
        oReplugAs,
        oLink,
        oReplay,
        oReplayPort,
        oLoop,
        oLog,
        oVersion,
        oHelp
    };
    // The null third field makes getopt_long return the value in the fourth, and the row of zeros
    // ends the table. getopt_long also accepts unambiguous prefixes, so a new name can make a
    // shortened form stop working: "--over" means --overload only while no other name starts that
    // way.
    static const option options[] = {{"preset", required_argument, nullptr, oPreset},
                                     {"settings", required_argument, nullptr, oSettings},
                                     {"query", required_argument, nullptr, oQuery},
                                     {"reply", required_argument, nullptr, oReply},
                                     {"stream", required_argument, nullptr, oStream},
                                     {"format", required_argument, nullptr, oFormat},
                                     {"weight", required_argument, nullptr, oWeight},
                                     {"unit", required_argument, nullptr, oUnit},
                                     {"motion-settles", required_argument, nullptr, oMotion},
                                     {"net", no_argument, nullptr, oNet},
                                     {"tare", required_argument, nullptr, oTare},
                                     {"overload", no_argument, nullptr, oOverload},
                                     {"ask", required_argument, nullptr, oAsk},
                                     {"ask-every", required_argument, nullptr, oAskEvery},
                                     {"expect", required_argument, nullptr, oExpect},
                                     {"ask-tail", required_argument, nullptr, oAskTail},
                                     {"tail-after", required_argument, nullptr, oTailAfter},
                                     {"stall", required_argument, nullptr, oStall},
                                     {"garbage", no_argument, nullptr, oGarbage},
                                     {"flood", no_argument, nullptr, oFlood},
                                     {"hangup-after", required_argument, nullptr, oHangUp},
                                     {"unplug-after", required_argument, nullptr, oUnplug},
                                     {"replug-after", required_argument, nullptr, oReplug},
                                     {"replug-as", required_argument, nullptr, oReplugAs},
                                     {"link", required_argument, nullptr, oLink},
                                     {"replay", required_argument, nullptr, oReplay},
                                     {"replay-port", required_argument, nullptr, oReplayPort},
                                     {"loop", no_argument, nullptr, oLoop},
                                     {"log", required_argument, nullptr, oLog},
                                     {"version", no_argument, nullptr, oVersion},
                                     {"help", no_argument, nullptr, oHelp},
                                     {nullptr, 0, nullptr, 0}};
    TOptions parsed;
    TScaleConfig &config = parsed.config;
    // The default 4800,N,8,1 of the usage text: the last field holds 10 for one stop bit.
    config.line = {4800, 'N', 8, 10};
    config.formatKnown = false;
    // Both replug options write replugAfterMs, so the value can't show that both were given. This
    // flag together with replugElsewhere can, in either order.
    bool replugSame = false;
    int option;
    // Options take effect in the order given. A preset writes line, query and reply at once, so
    // --settings, --query or --reply after it adjust the preset, while those before it are
    // overwritten.
    while ((option = getopt_long(argc, argv, "", options, nullptr)) != -1) {
        switch (option) {
        case oPreset: {
            const TScalePreset *preset = FindScalePreset(optarg);
            if (!preset)
                Fail(std::string("no preset named ") + optarg);
            config.line = preset->line;
            config.query = Decoded(preset->query.c_str());
            config.reply = Decoded(preset->reply.c_str());
            parsed.presetGiven = true;
            break;
        }
        case oFormat: {
            const TSimFormatInfo *format = FindSimFormat(optarg);
            if (!format)
                Fail(std::string("no format named ") + optarg + ": " + SimFormatNames());
            parsed.play.format = format->format;
            parsed.formatGiven = true;
            break;
        }
        // This and the other options that describe the weight also set formatDetailsGiven, which
        // lets SetUpFormat refuse them when no --format came. A new option of this kind has to set
        // it too.
        case oWeight:
            parsed.play.weight = Weight(optarg);
            parsed.formatDetailsGiven = true;
            break;
        case oUnit:
            parsed.play.unit = optarg;
            parsed.formatDetailsGiven = true;
            break;
        case oMotion:
            parsed.play.motionSettlesMs = Milliseconds(optarg);
            parsed.formatDetailsGiven = true;
            break;
        case oNet:
            parsed.play.net = true;
            parsed.formatDetailsGiven = true;
            break;
        case oTare:
            parsed.play.tare = Weight(optarg);
            parsed.formatDetailsGiven = true;
            break;
        case oOverload:
            parsed.play.overload = true;
            parsed.formatDetailsGiven = true;
            break;
        case oSettings:
            if (!ParseSimLine(optarg, config.line))
                Fail(std::string("not line settings: ") + optarg);
            parsed.settingsGiven = true;
            break;
        case oQuery:
            config.query = Decoded(optarg);
            break;
        case oReply:
            config.reply = Decoded(optarg);
            break;
        case oStream:
            // At least 1, since 0 would not count as streaming: LoadReplay, for one, takes only a
            // value above 0 as a stream.
            config.streamEveryMs = std::max(1, Milliseconds(optarg));
            break;
        case oAsk:
            config.ask = Decoded(optarg);
            break;
        case oAskEvery:
            config.askEveryMs = Milliseconds(optarg);
            break;
        case oExpect:
            config.expect = Decoded(optarg);
            break;
        case oAskTail:
            config.askTail = Decoded(optarg);
            break;
        case oTailAfter:
            config.askTailAfterMs = Milliseconds(optarg);
            break;
        case oStall:
            config.stallAfterAskMs = Milliseconds(optarg);
            break;
        case oGarbage:
            config.burst = TBurstKind::Garbage;
            break;
        case oFlood:
            config.burst = TBurstKind::Flood;
            break;
        case oHangUp:
            // Raised to at least 1 ms, unlike --unplug-after below, where 0 is kept because
            // PlugDueMs takes only negative values as never.
            config.hangUpAfterMs = std::max(1, SecondsAsMilliseconds(optarg));
            break;
        case oUnplug:
            parsed.plug.unplugAfterMs = SecondsAsMilliseconds(optarg);
            break;
        case oReplug:
            parsed.plug.replugAfterMs = SecondsAsMilliseconds(optarg);
            replugSame = true;
            break;
        case oReplugAs:
            parsed.plug.replugAfterMs = SecondsAsMilliseconds(optarg);
            parsed.plug.replugElsewhere = true;
            break;
        case oLink:
            parsed.plug.linkPath = optarg;
            break;
        case oReplay:
            parsed.replayPath = optarg;
            break;
        case oReplayPort:
            parsed.replayPort = optarg;
            break;
        case oLoop:
            config.replayLoop = true;
            break;
        case oLog:
            parsed.logPath = optarg;
            break;
        case oVersion:
            // --version and --help act as soon as they are reached: later options aren't looked
            // at, but a bad one before them has already ended the program.
            std::printf("ks-scalesim %s\n", KS_VERSION);
            std::exit(0);
        case oHelp:
            std::printf(Usage, PresetList().c_str(), FormatList().c_str());
            std::exit(0);
        // getopt_long has already printed what was wrong with the option, so only the hint is
        // added.
        default:
            std::fprintf(stderr, "Try ks-scalesim --help\n");
            std::exit(2);
        }
    }
    // getopt_long moves arguments that are no options to the end, so optind points at the first of
    // them wherever it stood.
    if (optind < argc)
        Fail(std::string("unexpected argument: ") + argv[optind]);
    if (replugSame && parsed.plug.replugElsewhere)
        Fail("--replug-after and --replug-as both say how the scale comes back: give one of them");
    // Only the superuser hangs a terminal up for everyone; without that the unplug would be a
    // polite close, which is not what a pulled adapter does.
    if (parsed.plug.unplugAfterMs >= 0 && !TPtyDevice::CanUnplug()) {
        std::fprintf(stderr, "ks-scalesim: --unplug-after needs CAP_SYS_ADMIN to hang the "
                             "terminal up as the kernel does (run it as root)\n");
        std::exit(UnplugRefusedStatus);
    }
    // Has to run before LoadReplay, which looks at config.format to refuse a format beside a
    // record.
    SetUpFormat(parsed);
    if (!parsed.replayPath.empty())
        LoadReplay(parsed);
    else if (config.replayLoop)
        Fail("--loop plays a record again: it needs --replay FILE");
    else if (!parsed.replayPort.isEmpty())
        Fail("--replay-port picks a port of a record: it needs --replay FILE");
    return parsed;
}

// Makes the pipe before it installs the handlers, since OnSignal writes to it. main calls this
// before it builds the THost, so a signal during the set-up is remembered and Run sees it on its
// first pass.
void InstallSignals()
{
    // O_NONBLOCK serves both ends: the handler can't hang on a full pipe, and the loop in Wait
    // that empties it ends when nothing is left.
    if (::pipe2(GWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        Fail("cannot create a pipe");
    // No SA_RESTART is set, so a signal can interrupt a system call; Wait treats an interrupted
    // poll like a timeout.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP})
        ::sigaction(number, &action, nullptr);
    // Writing the log to a pipe whose reader has gone then fails with an error instead of killing
    // the program, which would skip removing the link.
    std::signal(SIGPIPE, SIG_IGN);
}

// A symbolic link that names the current pseudo-terminal, as udev names an adapter in
// /dev/serial/by-id: there while the adapter is plugged in, gone while it is out.
class TStableLink {
public:
    // lstat looks at the link itself and not at its target, so a dangling link left by an earlier
    // run is accepted and later replaced, while a regular file or directory at that path is
    // refused. An empty path turns every method into a no-op.
    explicit TStableLink(std::string path) : FPath(std::move(path))
    {
        struct stat info {};
        if (!FPath.empty() && ::lstat(FPath.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
            Fail(FPath + " is there and is no symbolic link");
    }
    ~TStableLink() { Remove(); }
    // A copy would remove the link in its destructor while the original still needs it.
    TStableLink(const TStableLink &) = delete;
    TStableLink &operator=(const TStableLink &) = delete;

    // Points the link at `target` in one step: the console never sees it half made.
    void PointAt(const std::string &target)
    {
        if (FPath.empty())
            return;
        // symlink can't overwrite an existing name, so the new link is made beside the old one,
        // after any leftover is deleted, and rename then swaps it in atomically. Both names share
        // a directory, so the rename stays within one file system.
        const std::string fresh = FPath + ".new";
        ::unlink(fresh.c_str());
        // Throws rather than calling Fail, so that the THost is unwound and cleaned up before main
        // reports the error.
        if (::symlink(target.c_str(), fresh.c_str()) != 0 ||
            ::rename(fresh.c_str(), FPath.c_str()) != 0)
            throw std::runtime_error("cannot link " + FPath + ": " + std::strerror(errno));
    }
    // Errors are ignored, so a second call does no harm: when the program ends while the adapter
    // is out, Unplug has already removed the link before the destructor tries again.
    void Remove()
    {
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }

private:
    std::string FPath;
};

// Runs the scale on the pseudo-terminal until it hangs up or is stopped; the adapter may be
// pulled out and plugged back meanwhile.
class THost {
public:
    // FLink comes before FPty among the members, so a path that can't be used is refused before a
    // pseudo-terminal is made. FScale reaches back through the two callbacks: its bytes go to
    // Queue, its log lines to WriteLog. They hold `this`, so a THost has to stay where it was
    // built.
    THost(const TScaleConfig &config, const TPlugPlan &plug, std::FILE *log)
        : FPlug(plug), FLink(plug.linkPath), FPty(std::make_unique<TPtyDevice>(config.line)),
          FLog(log), FScale(
                         config, [this](const std::string &bytes) { Queue(bytes); },
                         [this](const std::string &line) { WriteLog(line); })
    {
        FLink.PointAt(FPty->Path());
    }

    // Valid only while the adapter is in, since it reads through FPty; main calls it before Run.
    const std::string &Path() const { return FPty->Path(); }

    // One pass tests for a stop, a hang-up and a plug change, then lets the scale act, and ends in
    // Wait, which does the reading and writing. Errors from Replug leave through here to main.
    void Run()
    {
        FScale.Start(NowMs());
        // The start that --unplug-after counts from. It is set once; Replug leaves it alone.
        FPluggedAtMs = NowMs();
        while (!GStopAsked) {
            const double now = NowMs();
            // Tested before the plugging, so a hang-up that falls due together with an unplug
            // wins. It also ends the run while the adapter is out, when there is no terminal left
            // to hang up.
            if (GHangUpAsked || FScale.HangUpDue(now)) {
                FScale.LogHangUp(now);
                if (FPty)
                    FPty->HangUp();
                return;
            }
            if (GPlugAsked || PlugDue(now)) {
                // Cleared before the work, so a SIGUSR2 that arrives during Unplug or Replug is
                // kept for the next pass. A signal and a planned change that meet in one pass make
                // a single change.
                GPlugAsked = 0;
                FPty ? Unplug(now) : Replug(now);
            }
            // a scale without its adapter sends nothing anyone could log
            if (FPty) {
                // The settings come before Tick, so whatever the scale sends in this pass is
                // judged by what the console has set now.
                FScale.SetPeerLine(FPty->PeerLine(FScale.Config().line), now);
                FScale.Tick(now);
            }
            // Adds to FPending directly, past the limit in Queue. The threshold bounds it instead:
            // with 65536 bytes per refill at most 131071 are pending.
            if (FPty && FScale.Config().burst != TBurstKind::None && FPending.size() < BurstRefill)
                FPending += FScale.Burst(BurstRefill);
            Wait(now);
        }
        FScale.LogReceived(NowMs());
        WriteLog("stopped");
    }

private:
    // The next moment the plan pulls the adapter out or plugs it back; negative when never.
    double PlugDueMs() const
    {
        // Each half of the plan runs once. With --unplug-after 5 and --replug-after 2, a start at
        // 1000 makes the unplug due at 6000; if it runs at 6003, the replug is due at 8003. After
        // that both flags are set and only SIGUSR2 changes anything. An unplug by signal uses up
        // the planned one as well.
        if (FPty)
            return FPlug.unplugAfterMs >= 0 && !FUnplugged ? FPluggedAtMs + FPlug.unplugAfterMs
                                                           : -1;
        return FPlug.replugAfterMs >= 0 && !FReplugged ? FUnpluggedAtMs + FPlug.replugAfterMs : -1;
    }
    bool PlugDue(double now) const
    {
        const double due = PlugDueMs();
        return due >= 0 && now >= due;
    }

    // Ends with FPty null even when the hang-up fails, so the rest of the class sees the adapter
    // as out either way.
    void Unplug(double now)
    {
        FUnplugged = true;
        FUnpluggedAtMs = now;
        // Has to be saved while the device still exists; ReplugDevice compares the new path with
        // it.
        FUnpluggedPath = FPty->Path();
        // The link goes before the hang-up, so a console that reopens it at the end of file
        // doesn't find the dead terminal.
        FLink.Remove();
        // Bytes meant for the old terminal must not come out of the next one.
        FPending.clear();
        try {
            FPty->Unplug();
            FScale.Log(now, "unplugged");
        } catch (const std::exception &error) {
            FScale.Log(now, std::string("unplug failed: ") + error.what());
        }
        FPty.reset();
    }

    // A failure to make the terminal or the link is not caught here: it ends Run and the program.
    void Replug(double now)
    {
        FReplugged = true;
        FPty = ReplugDevice();
        FLink.PointAt(FPty->Path());
        FScale.Log(now, "replugged " + FPty->Path());
    }

    // With --replug-as a pseudo-terminal of another number than the one pulled out. When the
    // kernel hands the old number out again, that terminal is held while the next is made, so
    // the next cannot have it either; then it is let go, free for whoever comes next.
    std::unique_ptr<TPtyDevice> ReplugDevice() const
    {
        auto device = std::make_unique<TPtyDevice>(FScale.Config().line);
        // The first terminal will do when any number is allowed, or when the kernel already chose
        // another one.
        if (!FPlug.replugElsewhere || device->Path() != FUnpluggedPath)
            return device;
        // If /dev/pts/5 was pulled out and `device` got 5 again, this one gets some other number
        // because 5 is still held. Releasing `device` before this line would let 5 come back.
        auto other = std::make_unique<TPtyDevice>(FScale.Config().line);
        device.reset();
        return other;
    }

    void Queue(const std::string &bytes)
    {
        if (!FPty)
            return; // nothing goes out while the adapter is out
        // Drops the whole chunk, so no frame is queued in part. With 1048570 bytes pending, 6 more
        // still fit and 10 are dropped and logged.
        if (FPending.size() + bytes.size() > PendingLimit) {
            WriteLog("console not reading: " + std::to_string(bytes.size()) + " bytes dropped");
            return;
        }
        FPending += bytes;
    }

    // The shortest of the settings poll, the scale's next moment and the plug plan's, as whole
    // milliseconds for poll.
    int TimeoutMs(double now) const
    {
        double timeout = SettingsPollMs;
        // While the adapter is out, the scale's own moments are left out: Tick doesn't run then,
        // so an overdue one would stay overdue and turn the loop into a busy one.
        for (const double due : {FPty ? FScale.NextDueMs() : -1.0, PlugDueMs()})
            if (due >= 0 && due - now < timeout)
                timeout = std::max(0.0, due - now);
        // Rounds up, so poll doesn't return just before the due moment and spin: 3.2 becomes 4,
        // while 5.0 stays 5 and an overdue 0 stays 0.
        return int(timeout + 0.999);
    }

    void Wait(double now)
    {
        // During a stall the console's bytes are left unread in the kernel, which is what makes
        // its write wait once the line is full.
        const short reading = FScale.Stalled(now) ? 0 : POLLIN;
        // poll skips negative descriptors and reports no events for them. So while the adapter is
        // out the last two entries stay silent, and the code below doesn't touch the null FPty.
        pollfd fds[3] = {{GWakePipe[0], POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        if (FPty) {
            // POLLOUT is asked for only with bytes to send; a terminal with room is writable all
            // the time and would end every wait at once.
            fds[1] = {FPty->Master(), short(reading | (FPending.empty() ? 0 : POLLOUT)), 0};
            fds[2] = {FPty->OpenWatch(), POLLIN, 0};
        }
        // Covers a timeout and an interrupting signal alike: Run tests its flags next, and a byte
        // still in the pipe is read on a later pass.
        if (::poll(fds, 3, TimeoutMs(now)) <= 0)
            return;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Empties the pipe, or the leftover bytes would end each following poll at once. The
            // bytes carry no meaning; the flags do.
            while (::read(GWakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        // Handled before Receive, so the scale hears of the opening before the first bytes that
        // came with it. A replay starts its time from that moment.
        if ((fds[2].revents & POLLIN) && FPty->TakeOpened())
            FScale.ConsoleOpened(NowMs());
        if (fds[1].revents & POLLIN)
            Receive();
        if (fds[1].revents & POLLOUT)
            Send();
    }

    // Takes one read of at most 65536 bytes. Whatever is left makes the next poll return at once,
    // so sending and timing get their turn in between.
    void Receive()
    {
        std::string chunk(ReadChunk, '\0');
        const ssize_t got = ::read(FPty->Master(), chunk.data(), chunk.size());
        // Linux also reports an error here while nobody has the other side open. That is no reason
        // to stop, so the next pass simply tries again.
        if (got <= 0)
            return;
        chunk.resize(size_t(got));
        // Time and settings are taken anew, since poll may have waited after Run read them and the
        // console may have changed its settings just before it wrote.
        const double now = NowMs();
        FScale.SetPeerLine(FPty->PeerLine(FScale.Config().line), now);
        FScale.Receive(chunk, now);
    }

    // The terminal may take only part of the bytes. Just that part is removed, so the rest goes
    // out in order at the next POLLOUT; after an error everything stays queued.
    void Send()
    {
        const ssize_t sent = ::write(FPty->Master(), FPending.data(), FPending.size());
        if (sent > 0)
            FPending.erase(0, size_t(sent));
    }

    // Flushes after each line, so a reader that follows a file or pipe sees events as they happen
    // and little is lost if the program is killed.
    void WriteLog(const std::string &line)
    {
        std::fprintf(FLog, "%s\n", line.c_str());
        std::fflush(FLog);
    }

    TPlugPlan FPlug;
    TStableLink FLink;
    std::unique_ptr<TPtyDevice> FPty; // null while the adapter is out
    double FPluggedAtMs = 0;
    double FUnpluggedAtMs = 0;
    // Empty until the first unplug.
    std::string FUnpluggedPath;
    // This and FReplugged tell whether it has ever happened, not the present state, which is
    // whether FPty is null.
    bool FUnplugged = false;
    bool FReplugged = false;
    // Borrowed from main, which opens it and closes it after the host is gone.
    std::FILE *FLog;
    TScaleSimulator FScale;
    // Bytes the scale has sent that the terminal hasn't taken yet, oldest first. Queue and Run
    // append, Send removes from the front.
    std::string FPending;
};

} // namespace

int main(int argc, char **argv)
{
    const TOptions options = ParseOptions(argc, argv);
    InstallSignals();
    std::FILE *log = stdout;
    // Opened before the THost exists, so a failure here leaves neither a terminal nor a link
    // behind. An existing file is emptied.
    if (!options.logPath.empty() && !(log = std::fopen(options.logPath.c_str(), "w")))
        Fail("cannot write " + options.logPath + ": " + std::strerror(errno));
    try {
        // Lives inside the try block, so an exception destroys it, and with it the link, before
        // the handler calls Fail and exits.
        THost host(options.config, options.plug, log);
        // Goes to standard output even with --log, and before Run starts the scale. The flush
        // matters when a script reads the path through a pipe, where it would otherwise sit in the
        // buffer.
        std::printf("%s\n", host.Path().c_str());
        std::fflush(stdout);
        host.Run();
    } catch (const std::exception &error) {
        Fail(error.what());
    }
    if (log != stdout)
        std::fclose(log);
    return 0;
}
