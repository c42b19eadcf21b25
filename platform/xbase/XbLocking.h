#pragma once

#include "XbFile.h"

class XbDbf;

/*
    Locks shared with FoxPro-compatible engines.

    A shared table is opened with a shared share mode (XbFileSystem); the
    byte-range locks below then order the writers.  The offsets are the
    FoxPro ones, which other engines reproduce (Harbour's VFP scheme, the
    compatible locking of Advantage's local engine):

      table with a structural CDX (header byte 28 bit 0), Visual FoxPro style:
        header / append lock   0x7FFFFFFE, 1 byte
        record n               0x7FFFFFFE - n, 1 byte
        whole file             0x7FFFFFFE - 0x07FFFFFF, 0x07FFFFFF bytes
      table without one (FoxPro 2.x style):
        header / append lock   0x40000000, 1 byte
        record n               0x40000000 + the record's offset in the file
        whole file             0x40000001, 0x3FFFFFFD bytes

      CDX and FPT files        0x7FFFFFFE, 1 byte: shared while reading index
                               pages, exclusive while changing them or
                               allocating memo blocks
      FPT file, also           0, 1 byte, exclusive while allocating memo
                               blocks: Harbour's FPT driver locks only this
                               byte.  Taken only where locks are advisory
                               (POSIX); on Windows a lock there would keep
                               other programs from reading the header.

    The locks lie far beyond the data, so they never block a read of the
    bytes themselves; they only order cooperating programs.
*/
namespace XbLocking {

constexpr qint64 FileLockOffset = 0x7FFFFFFE;
constexpr qint64 MemoHeaderLockOffset = 0;
#ifdef Q_OS_WIN
constexpr bool AdvisoryLocks = false;
#else
constexpr bool AdvisoryLocks = true;
#endif

struct TableScheme
{
    qint64 headerOffset = 0;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;
    bool countsDown = true;
    qint64 base = 0;
    int headerLength = 0;
    int recordLength = 0;

    qint64 recordOffset(quint32 recno) const
    {
        if (countsDown)
            return base - qint64(recno);
        return base + headerLength + qint64(recno - 1) * recordLength;
    }
};

TableScheme schemeFor(const XbDbf &dbf);

// Tries the lock every 10 ms until it is had or waitMs has passed.
bool lock(XbFile *file, qint64 offset, qint64 length, XbFile::LockMode mode, int waitMs);

// Milliseconds a writer waits for another writer's lock before giving up.
constexpr int DefaultWait = 5000;

} // namespace XbLocking
