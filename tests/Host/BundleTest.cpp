// The bundle's information: the version text from its numbers and the
// locale identifier from the locale setting.
#include <gtest/gtest.h>

#include <string>

#include "Host/Bundle.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "support/Scopes.h"

// Checks that the version text follows accepted numbers and reaches the platform layer too, and
// that the locale identifier follows LANG once the layer is reset.
TEST(HostBundle, VersionFromItsNumbersAndIdentifierFromThePlatform)
{
    EXPECT_STREQ(HostBundle_Identifier(), Platform_GetBundleIdentifier());
    EXPECT_STREQ(HostBundle_Version(), "1.0.0");
    EXPECT_TRUE(HostBundle_SetVersion(2, 14, 305));
    EXPECT_STREQ(HostBundle_Version(), "2.14.305");
    EXPECT_STREQ(Platform_GetBundleVersion(), "2.14.305");
    // A refused version leaves the text as it was.
    EXPECT_FALSE(HostBundle_SetVersion(-1, 0, 0));
    EXPECT_FALSE(HostBundle_SetVersion(1, 0, -3));
    EXPECT_STREQ(HostBundle_Version(), "2.14.305");
    EXPECT_TRUE(HostBundle_SetVersion(2147483647, 2147483647, 2147483647));
    EXPECT_STREQ(HostBundle_Version(), "2147483647.2147483647.2147483647");
}

TEST(HostBundle, LocaleIdentifierJoinsLanguageAndRegion)
{
    // The encoding suffix is dropped, a language may stand without a region, "C" falls back to
    // English, and a numeric region is kept.
    const struct {
        const char* lang;
        const char* identifier;
    } cases[] = {{"en_GB.UTF-8", "en_GB"}, {"de", "de"}, {"C", "en"}, {"es_419", "es_419"}};
    // Both variables outrank LANG under POSIX rules, so values from the machine running the test
    // could hide the cases.
    CEnvironmentScope all("LC_ALL", nullptr);
    CEnvironmentScope messages("LC_MESSAGES", nullptr);
    for (const auto& c : cases) {
        CEnvironmentScope lang("LANG", c.lang);
        // Must follow the change of LANG, so the layer starts afresh for each case.
        Platform_ResetLayer();
        char identifier[kHostBundleLocaleCapacity];
        HostBundle_LocaleIdentifier(identifier);
        EXPECT_STREQ(identifier, c.identifier) << c.lang;
    }
}
