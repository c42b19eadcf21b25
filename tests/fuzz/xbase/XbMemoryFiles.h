/*
 * Keeps whole files as byte arrays in a hash keyed by path, so the fuzz targets never touch the
 * disk. Each open hands out a File that shares the path's array through a shared pointer, so
 * writes through one handle show in every other handle and in later opens. Rename moves that
 * pointer to the new key, so handles opened before a rename keep working on the same bytes.
 * Writing or truncating past 1 << 28 bytes (268435456) raises a disk-full error. Locking always
 * succeeds, and flushing and pausing do nothing.
 */
#pragma once

#include "CorvaneError.h"
#include "XbFile.h"

#include <QHash>

#include <cstring>
#include <memory>

// An in-memory file system for the fuzz targets: files are byte arrays kept
// by path, locks always succeed.
class XbMemoryFileSystem : public XbFileSystem
{
public:
    // Replaces the path's array with a new copy; handles opened before this keep the old array and
    // no longer see this path's bytes.
    void put(const QString &path, const QByteArray &bytes)
    {
        m_files[path] = std::make_shared<QByteArray>(bytes);
    }

    // The share mode is ignored. A missing path is a not-found error unless the mode is CreateNew,
    // which inserts an empty array.
    std::unique_ptr<XbFile> open(const QString &path, OpenMode mode, ShareMode) override
    {
        auto it = m_files.find(path);
        if (it == m_files.end()) {
            if (mode != CreateNew)
                throw CorvaneError(CorvaneError::NotFoundError, path,
                                   QStringLiteral("The file does not exist."));
            it = m_files.insert(path, std::make_shared<QByteArray>());
        }
        // CreateNew on an existing path clears the shared array in place, so handles already open
        // on that path see it empty as well.
        if (mode == CreateNew)
            it.value()->clear();
        return std::make_unique<File>(path, it.value());
    }
    bool exists(const QString &path) const override { return m_files.contains(path); }
    void rename(const QString &from, const QString &to) override
    {
        // take returns a null pointer for an absent key, which is the not-found test here;
        // renaming onto an existing path replaces that path's array.
        const auto bytes = m_files.take(from);
        if (!bytes)
            throw CorvaneError(CorvaneError::IoError, from, QStringLiteral("No such file."));
        m_files[to] = bytes;
    }
    // An absent path is ignored; handles still open keep the removed bytes alive.
    void remove(const QString &path) override { m_files.remove(path); }
    void flushFolder(const QString &) override { }
    // No other program reaches these files: nothing to wait for.
    void pause(int) override { }

private:
    class File : public XbFile
    {
    public:
        File(const QString &name, std::shared_ptr<QByteArray> bytes)
            : m_name(name)
            , m_bytes(std::move(bytes))
        { }
        QString fileName() const override { return m_name; }
        qint64 size() const override { return m_bytes->size(); }
        qint64 read(qint64 offset, char *data, qint64 length) const override
        {
            // Reading at or past the end gives 0; otherwise it copies what remains, e.g. size 10,
            // offset 8, length 5 copies 2 bytes.
            if (offset >= m_bytes->size())
                return 0;
            const qint64 n = qMin(length, m_bytes->size() - offset);
            std::memcpy(data, m_bytes->constData() + offset, size_t(n));
            return n;
        }
        void write(qint64 offset, const char *data, qint64 length) override
        {
            if (offset + length > (qint64(1) << 28))
                throw CorvaneError(CorvaneError::IoError, m_name, QStringLiteral("The disk is full."));
            // A write past the end fills the gap with zeros, e.g. size 4 and 2 bytes at offset 10
            // resize to 12, with bytes 4 to 9 zero.
            if (offset + length > m_bytes->size())
                m_bytes->resize(offset + length, '\0');
            std::memcpy(m_bytes->data() + offset, data, size_t(length));
        }
        void truncate(qint64 size) override
        {
            if (size > (qint64(1) << 28))
                throw CorvaneError(CorvaneError::IoError, m_name, QStringLiteral("The disk is full."));
            m_bytes->resize(size, '\0');
        }
        void flush() override { }
        bool lock(qint64, qint64, LockMode) override { return true; }
        void unlock(qint64, qint64) override { }

    private:
        QString m_name;
        std::shared_ptr<QByteArray> m_bytes;
    };

    QHash<QString, std::shared_ptr<QByteArray>> m_files;
};
