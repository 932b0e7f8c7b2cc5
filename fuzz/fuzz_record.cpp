// A session record's line on arbitrary text, as a replay reads a file of unknown origin.
#include "FuzzSupport.h"
#include "text/RecordFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = FuzzBytes(data, size);
    QByteArray reason;
    // Any bytes as the data of an event: one line, read back as themselves.
    TRecordLine any;
    any.localMsecs = 1715000000000;
    any.gapMsecs = -1;
    any.event = RecordEvent::Received;
    any.data = text;
    const QByteArray anyText = FormatRecordLine(any);
    Check(!anyText.contains('\n'));
    TRecordLine read;
    Check(ParseRecordLine(anyText, read, reason));
    Check(read == any);

    // The text as a line: refused with a reason, or written back as the same event.
    TRecordLine line;
    if (!ParseRecordLine(text, line, reason)) {
        Check(!reason.isEmpty());
        return 0;
    }
    TRecordLine again;
    Check(ParseRecordLine(FormatRecordLine(line), again, reason));
    Check(again == line);
    return 0;
}
