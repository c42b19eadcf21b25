#include "SecretStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Runs inside a private keyring (with-keyring.sh): what is written comes back,
// and a removed secret is gone.
TEST(SecretStore, KeyringRoundTrip)
{
    CPI_REQUIRE(!qEnvironmentVariableIsSet("CPI_NO_KEYRING"), "a D-Bus session with gnome-keyring");
    SecretStore secrets(QStringLiteral("CorvanePI3-test"));
    const QString key = QStringLiteral("Notes\\PDF Creation\\OwnerPswd");
    ASSERT_TRUE(secrets.writeSecret(key, QStringLiteral("p\u00e4ss w0rd")))
        << secrets.lastError().toStdString();
    EXPECT_EQ(secrets.readSecret(key), QStringLiteral("p\u00e4ss w0rd"));
    secrets.removeSecret(key);
    EXPECT_TRUE(secrets.readSecret(key).isEmpty());
}
