// libFuzzer target: the RTF reader on arbitrary bytes, then the writer on
// what was read, then the reader on what was written.  Seed it with
// tests/data/richtext/*.rtf.
#include "CorvaneError.h"
#include "RichDocument.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Fonts (for symbol characters) need a GUI application; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RichDocument document;
    try {
        document.loadRtf(bytes);
    } catch (const CorvaneError &) {
        return 0;
    }
    const QByteArray written = document.toRtf();
    RichDocument again;
    if (!again.loadRtf(written).isEmpty())
        std::abort(); // our own output must read without problems
    return 0;
}
