#pragma once

#include <QString>

/*
    Secrets the user asked the program to remember (the PDF passwords), kept
    by the operating system's keyring: the Secret Service or KWallet on Linux,
    the Keychain on macOS, the credential store on Windows.

    When no keyring answers, as on a machine without a desktop session, a
    write fails and returns false, and the caller tells the user the secret
    was not remembered; nothing is ever written in clear text instead.  The
    calls wait for the keyring (a local event loop, usually a few
    milliseconds), so they belong to a dialog's OK, not to a paint.
*/
class SecretStore
{
public:
    // Secrets of this program are kept under this service name.
    explicit SecretStore(const QString &service = QStringLiteral("CorvanePI3"));
    virtual ~SecretStore();

    // The stored secret; empty when there is none or no keyring answers.
    virtual QString readSecret(const QString &key) const;
    // False when the keyring did not keep it.
    virtual bool writeSecret(const QString &key, const QString &secret);
    virtual void removeSecret(const QString &key);

    // The keyring's last error text, for the message that says why a
    // secret was not remembered.
    QString lastError() const { return m_lastError; }

private:
    QString m_service;
    mutable QString m_lastError;
};
