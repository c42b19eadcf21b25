/*
 * Maps a table's header to the byte offsets of its lock scheme, and retries a byte-range lock
 * until it is taken or a wait runs out.
 */
#include "XbLocking.h"

#include "XbDbf.h"

#include <QElapsedTimer>
#include <QThread>

namespace XbLocking {

TableScheme schemeFor(const XbDbf &dbf)
{
    TableScheme s;
    s.headerLength = dbf.headerLength;
    s.recordLength = dbf.recordLength;
    if (dbf.tableFlags & 0x01) {
        s.countsDown = true;
        s.base = 0x7FFFFFFE;
        s.headerOffset = 0x7FFFFFFE;
        s.fileOffset = 0x7FFFFFFE - 0x07FFFFFF;
        s.fileLength = 0x07FFFFFF;
    } else {
        s.countsDown = false;
        s.base = 0x40000000;
        s.headerOffset = 0x40000000;
        s.fileOffset = 0x40000001;
        s.fileLength = 0x3FFFFFFD;
    }
    return s;
}

bool lock(XbFile *file, qint64 offset, qint64 length, XbFile::LockMode mode, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    // The lock is tried before the clock is checked, so a waitMs of 0 still makes one attempt;
    // each failure pauses 2 ms.
    for (;;) {
        if (file->lock(offset, length, mode))
            return true;
        if (timer.elapsed() >= waitMs)
            return false;
        QThread::msleep(2);
    }
}

} // namespace XbLocking
