// Signing in to a registry through the stand-in tool: the password reaches the tool on its
// standard input and nowhere else, a private image pulls only once signed in, and signing out
// takes that back.
#include "cli/ContainerCLI.h"
#include "state/window/ContainerViewModel.h"
#include "support/ModelFixture.h"
#include "support/SecretSearch.h"
#include "support/TestSupport.h"
#include "support/WatchedToolRunner.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace moorline;
using namespace Qt::StringLiterals;
using moorline::test::await;

namespace {

// The private image of the stand-in's catalog and the credentials its registry takes.
const QString privateImage = u"registry.example.com/acme/billing:2.1"_s;
const QString server = u"registry.example.com"_s;
const QString user = u"demo"_s;
const QString secret = u"demo-secret"_s;
// Shares no full match with the real password, so a search for one cannot be set off by the other.
const QString wrongSecret = u"not-the-Secret-42"_s;

class RegistrySignIn : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.isReady()) << sim.failure().toStdString(); }
    // Runs while the model and the temporary home still exist, so list reloads can finish before
    // the members are destroyed.
    void TearDown() override { test::settleListReloads(model); }

    bool hasImage(const QString &reference)
    {
        // Reloads the list first, so the answer reflects what the tool reports now and not what
        // the model last showed.
        await(model.imageArea().refreshImages(ReloadRecording::Silent));
        for (const ImageListItem &image : model.imageArea().images()) {
            if (image.reference == reference)
                return true;
        }
        return false;
    }

    QStringList placesHolding(const QString &text)
    {
        return test::placesHolding(text, *watched, console, home);
    }

    test::TempHome home;
    test::SimEnvironment sim{home, test::SimEnvironment::Seed::Demo};
    // Shared because the model's services hold the same runner that the test questions later.
    std::shared_ptr<test::WatchedToolRunner> watched = std::make_shared<test::WatchedToolRunner>(
        std::make_shared<ContainerCLI>(QStringList{test::simToolPath()}));
    ContainerViewModel model{
        ViewModelServices{watched, std::make_shared<ScaledClock>(0.0), Endpoints{}, nullptr}};
    CommandConsole &console = model.console();
    RegistriesArea &registries = model.registriesArea();
};

TEST_F(RegistrySignIn, PrivateImagePullsOnlyWhileSignedInAndTheSecretStaysOutOfEverything)
{
    // The registry's 401 asks for a sign-in to that registry; the tool's words stay in the raw error.
    QSignalSpy wantsSignIn(&model.imageArea(), &ImagesArea::signInRequested);
    await(model.imageArea().pullImage(privateImage));
    EXPECT_FALSE(hasImage(privateImage));
    EXPECT_EQ(console.lastError(), u"registry.example.com wants a sign-in to pull %1. Sign in under "
                                   u"Registries\u2026, then pull again."_s.arg(privateImage));
    EXPECT_TRUE(console.lastRawError().contains(u"401"_s)) << console.lastRawError().toStdString();
    ASSERT_EQ(wantsSignIn.size(), 1);
    EXPECT_EQ(wantsSignIn.first().first().toString(), server);

    // A wrong password: the tool's refusal in one line, nothing kept.
    const QString refused = await(registries.signIn(server, user, wrongSecret));
    EXPECT_TRUE(refused.startsWith(u"Could not sign in to registry.example.com: The registry refused"_s))
        << refused.toStdString();
    EXPECT_FALSE(refused.contains(u'\n'));
    EXPECT_EQ(console.lastError(), refused);
    EXPECT_TRUE(registries.registries().isEmpty());

    EXPECT_EQ(await(registries.signIn(u"https://registry.example.com/"_s, user, secret)), QString());
    ASSERT_EQ(registries.registries().size(), 1);
    EXPECT_EQ(registries.registries().first().server, server);
    EXPECT_EQ(registries.registries().first().username, user);
    EXPECT_EQ(console.lastOutput(), u"Signed in to registry.example.com as demo"_s);
    EXPECT_TRUE(watched->commandLines().contains(
        u"registry login --username demo --password-stdin registry.example.com"_s));

    await(model.imageArea().pullImage(privateImage));
    EXPECT_TRUE(hasImage(privateImage)) << console.lastError().toStdString();

    EXPECT_EQ(placesHolding(secret), QStringList());
    EXPECT_EQ(placesHolding(wrongSecret), QStringList());
    EXPECT_TRUE(watched->refused().isEmpty()) << watched->refused().join(u'\n').toStdString();

    await(registries.signOut(registries.registries().first()));
    EXPECT_TRUE(registries.registries().isEmpty());
    EXPECT_EQ(console.lastOutput(), u"Signed out of registry.example.com"_s);
}

TEST_F(RegistrySignIn, IncompleteFieldsRunNothing)
{
    const qsizetype before = watched->calls().size();
    EXPECT_EQ(await(registries.signIn(u"registry.example.com"_s, user, QString())),
              u"Enter the password or token."_s);
    EXPECT_EQ(await(registries.signIn(u"not a host"_s, user, secret)),
              u"The server is not a host name (example: ghcr.io)."_s);
    // The tool would take it for an option, leading blank or not.
    for (const QString &name : {u"-me"_s, u" -me"_s})
        EXPECT_EQ(await(registries.signIn(server, name, secret)), u"A user name cannot start with \"-\"."_s);
    EXPECT_EQ(watched->calls().size(), before);
    EXPECT_EQ(placesHolding(secret), QStringList());
}

// The tool keeps Docker Hub's sign-in under "registry-1.docker.io": a sign-in to "docker.io" is
// found under either name.
TEST_F(RegistrySignIn, DockerHubSignInCountsUnderTheNameTheToolStores)
{
    EXPECT_EQ(await(registries.signIn(u"docker.io"_s, user, secret)), QString());
    ASSERT_EQ(registries.registries().size(), 1);
    EXPECT_EQ(registries.registries().first().id, u"registry-1.docker.io"_s);
    for (const QString &host : {u"docker.io"_s, u"Docker.IO"_s, u"registry-1.docker.io"_s})
        EXPECT_TRUE(await(isSignedInTo(watched, host))) << host.toStdString();
    EXPECT_FALSE(await(isSignedInTo(watched, server)));
}

} // namespace
