/*
 * Gives a set of script names one shared body, so a game that calls them still runs. The table
 * holds only what differs between the names, the spelling and the argument count, and a
 * compile-time conversion turns it into full built-in rows. InitWin8Functions adds those rows,
 * after which a call to one of the names ends in F_Win8Unsupported.
 */
#include "Function/Function_Win8.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Platform/Console.h"

namespace {

struct SWin8Name {
    const char* name;
    int32_t argumentCount;
};

constexpr SWin8Name kWin8Names[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// The function pointer and the false flag are the same for every row, so they are filled in here.
// A new name needs only a line in kWin8Names.
constexpr auto kWin8Rows = Code_Function_RowsMadeBy(kWin8Names, [](const SWin8Name& entry) {
    return SBuiltinRow{entry.name, F_Win8Unsupported, entry.argumentCount, false};
});

}  // namespace

void InitWin8Functions()
{
    Code_Function_AddRows(kWin8Rows);
}

void F_Win8Unsupported(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // The arguments are never read, so their kinds make no difference to the answer.
    DebugConsole->Output("Windows8 functionality not supported\n");
    *result = ScriptValue::FromReal(0.0);
}
