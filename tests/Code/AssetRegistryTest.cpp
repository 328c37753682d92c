// The asset-kind registry: the script runtime's name lookups go through the
// kinds the modules registered, in each caller's own order; a kind nobody
// registered answers as an empty table; extension calls go through the
// installed caller; the constant providers are entered once however often
// they are added. Every test starts from the reset, which registers the
// real kinds again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/Event.h"
#include "Code/VM_Call.h"
#include "Function/Services.h"

namespace {

// A kind holding the names "first" at 0 and "twin" at `twinIndex`.
template <int32_t twinIndex>
struct SFakeKind {
    static int32_t Count() { return twinIndex + 1; }
    static bool Exists(int32_t index) { return index == 0 || index == twinIndex; }
    static const char* Name(int32_t index) { return index == twinIndex ? "twin" : index == 0 ? "first" : nullptr; }
    static int32_t Find(const char* name)
    {
        if (name == nullptr) return -1;
        if (strcmp(name, "twin") == 0) return twinIndex;
        return strcmp(name, "first") == 0 ? 0 : -1;
    }
    static SAssetKind Queries() { return SAssetKind{Count, Exists, Name, Find}; }
};

class AssetRegistryTest : public testing::Test {
protected:
    void TearDown() override { Code_Constant_Free(); }
};

// A name both a sprite and an object hold is the sprite's to the constant
// lookup, which asks sprites first; names of objects reach event texts.
TEST_F(AssetRegistryTest, LookupsFollowTheRegisteredKindsInTheCallersOrder)
{
    Asset_RegisterKind(ASSET_OBJECT, SFakeKind<7>::Queries());
    Asset_RegisterKind(ASSET_SPRITE, SFakeKind<4>::Queries());
    ScriptValue out;
    EXPECT_TRUE(Code_Constant_ResolveName("twin", &out));
    EXPECT_EQ(out.real, 4.0);
    EXPECT_EQ(std::string(Event_GetDescription(EVENT_COLLISION, 7)), "Collision Event with twin");
    EXPECT_EQ(std::string(Event_GetShortName(EVENT_COLLISION, 7)), "twin");

    // Registering again replaces the kind's queries.
    Asset_RegisterKind(ASSET_SPRITE, SAssetKind{});
    EXPECT_TRUE(Code_Constant_ResolveName("twin", &out));
    EXPECT_EQ(out.real, 7.0);
}

TEST_F(AssetRegistryTest, AKindNotRegisteredAnswersAsAnEmptyTable)
{
    Asset_RegisterKind(ASSET_OBJECT, SAssetKind{});
    EXPECT_EQ(Asset_Count(ASSET_OBJECT), 0);
    EXPECT_FALSE(Asset_Exists(ASSET_OBJECT, 0));
    EXPECT_EQ(Asset_Find(ASSET_OBJECT, "first"), -1);
    EXPECT_EQ(std::string(Asset_GetName(ASSET_OBJECT, 0)), kAssetUndefinedName);
    EXPECT_EQ(std::string(Event_GetShortName(EVENT_COLLISION, 0)), "<undefined>");
    ScriptValue out;
    EXPECT_FALSE(Code_Constant_ResolveName("first", &out));
    EXPECT_EQ(out.real, -1.0);

    // Kinds outside the enumeration are neither stored nor asked.
    Asset_RegisterKind(EAssetKind(ASSET_KIND_COUNT), SFakeKind<1>::Queries());
    Asset_RegisterKind(EAssetKind(-1), SFakeKind<1>::Queries());
    EXPECT_EQ(Asset_Find(EAssetKind(ASSET_KIND_COUNT), "twin"), -1);
    EXPECT_EQ(Asset_Count(EAssetKind(-1)), 0);
    EXPECT_EQ(std::string(Asset_GetName(EAssetKind(-1), 1)), kAssetUndefinedName);
}

// Scripts come before extension functions, which come before the built-ins.
TEST_F(AssetRegistryTest, FunctionNamesAskScriptsThenExtensionFunctions)
{
    Asset_RegisterKind(ASSET_SCRIPT, SFakeKind<2>::Queries());
    Asset_RegisterKind(ASSET_EXTENSION_FUNCTION, SFakeKind<9>::Queries());
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find("twin", &id));
    EXPECT_EQ(id, kCallIdScriptBase + 2);
    EXPECT_TRUE(Code_Function_FindNonScript("twin", &id));
    EXPECT_EQ(id, kCallIdExtensionBase + 9);
    Asset_RegisterKind(ASSET_SCRIPT, SAssetKind{});
    EXPECT_TRUE(Code_Function_Find("twin", &id));
    EXPECT_EQ(id, kCallIdExtensionBase + 9);
}

bool FakeCall(int32_t id, int32_t argumentCount, ScriptValue*, ScriptValue* result)
{
    result->Assign(ScriptValue::FromReal(id * 10.0 + argumentCount));
    return true;
}

int32_t FakeArgCount(int32_t id) { return id == 3 ? 2 : kArgCountNoFunction; }

TEST_F(AssetRegistryTest, ExtensionCallsGoThroughTheInstalledCaller)
{
    VM_SetExtensionCaller(SExtensionCaller{nullptr, nullptr});
    ScriptValue result = ScriptValue::FromReal(5.0);
    EXPECT_FALSE(VM_CallExtensionFunction(3, 0, nullptr, &result));
    EXPECT_EQ(result.real, 5.0);
    EXPECT_EQ(Code_Function_GetArgCount(kCallIdExtensionBase + 3), kArgCountNoFunction);
    VM_CallExtension(nullptr, nullptr, &result, 0, kCallIdExtensionBase + 3, nullptr);
    EXPECT_EQ(result.real, 5.0);

    VM_SetExtensionCaller(SExtensionCaller{FakeCall, FakeArgCount});
    EXPECT_EQ(Code_Function_GetArgCount(kCallIdExtensionBase + 3), 2);
    EXPECT_EQ(Code_Function_GetArgCount(kCallIdExtensionBase + 4), kArgCountNoFunction);
    ScriptValue argument = ScriptValue::FromReal(1.0);
    ScriptValue* arguments[] = {&argument};
    VM_CallExtension(nullptr, nullptr, &result, 1, kCallIdExtensionBase + 3, arguments);
    EXPECT_EQ(result.real, 31.0);
}

// The reset added the services' provider already: adding it again enters
// nothing twice.
TEST_F(AssetRegistryTest, ConstantProvidersAreEnteredOnceAfterTheBuiltins)
{
    Code_Constant_Free();
    Services_AddConstantProvider();
    EXPECT_FALSE(Code_Constant_AddProvider(nullptr));
    Code_Constant_Init();
    int32_t windows = 0;
    int32_t firstServices = -1;
    int32_t lastAudio = -1;
    for (int32_t i = 0; i < BuiltinConstantTable.count; ++i) {
        const std::string name = BuiltinConstantTable.names[i];
        windows += name == "os_windows";
        if (name == "os_unknown" && firstServices < 0) firstServices = i;
        if (name == "audio_3d") lastAudio = i;
    }
    EXPECT_EQ(windows, 1);
    EXPECT_GT(firstServices, lastAudio);
}

}  // namespace
