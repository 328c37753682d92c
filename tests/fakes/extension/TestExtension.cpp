// A native library for the extension tests, loaded at run time as a game's
// extension library would be. It exports one function for every signature
// the native-call layer supports, named after it: "mix_<r>_<args>" for up
// to four arguments, each a double (d) or a text (s), and "reals_<r>_<n>"
// for five to sixteen doubles, returning a double (d) or a text (s).
//
// Every such function records its call as "name(arg,arg,...)" (doubles as
// "%g", a null text as "(null)"), which last_call() answers. One returning a
// text answers that record; one returning a double answers
// 0.25 + sum over i of (i + 1) * w(argument i), where w is the double itself
// or a text's length (-1 for null).
//
// RegisterCallbacks keeps the four functions it is handed; the callback_*
// functions call them back.
//
// arm_exit_report has the process's normal end reported: from then on an
// exit handler and the destructor of one of the library's static objects
// each write a line to the standard error when they run (arming says so
// on the standard error too), as a game's
// native library may do its own tidying at exit. A process that ends by
// _Exit writes neither.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

// C linkage keeps the plain function name as the symbol, so a lookup by a text such as "mix_d_ds"
// finds it. Default visibility exports the symbol even when the library is built with hidden
// visibility. C linkage also rules out overloading, hence one name for each signature.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Shared by the recording functions: a new record overwrites the last one, and the pointers handed
// out all point here. A caller that wants to keep a text must copy it before the next recorded
// call. Before the first record it is an empty text.
char s_lastCall[2048];

// "%g" keeps six significant digits, so 2.5 stays "2.5" but 1234567 becomes "1.23457e+06". Compare
// the returned sum, not the record, where more digits matter.
void AppendArgument(std::string* text, double value)
{
    char digits[40];
    snprintf(digits, sizeof digits, "%g", value);
    *text += digits;
}

// A null and the literal text "(null)" look the same in a record; their weights tell them apart,
// -1 against 6.
void AppendArgument(std::string* text, const char* value)
{
    *text += value != nullptr ? value : "(null)";
}

// Overloaded with the text version below, so the fold in RecordReal picks the right weight from
// the argument's type.
double Weight(double value)
{
    return value;
}

// Null weighs -1 and an empty text 0, so a caller that turns one into the other changes the sum.
double Weight(const char* value)
{
    return value != nullptr ? double(strlen(value)) : -1.0;
}

// Writes the call into s_lastCall. Texts go in as they are, without quotes or escapes, so a comma
// inside a text looks like a separator.
template <typename... TArgs>
void Record(const char* name, TArgs... args)
{
    // The record is put together in a local string first. An argument may point into s_lastCall,
    // being a text returned earlier, and is read here before that buffer is overwritten.
    std::string text = name;
    text += '(';
    // Counts the arguments handled: the test sees 0 for the first and adds no comma, then adds one
    // before the others. The fold runs left to right, so a call with 1 and "ab" gives "(1,ab)";
    // with no arguments it does nothing and leaves "()".
    int i = 0;
    ((text += i++ > 0 ? "," : "", AppendArgument(&text, args)), ...);
    text += ')';
    // Cuts a record longer than the buffer to 2047 characters and a terminator. Passing it through
    // "%s" keeps percent signs in a text argument from being taken as formats.
    snprintf(s_lastCall, sizeof s_lastCall, "%s", text.c_str());
}

// Multiplying by position makes the order of the arguments count: (1, 2) gives 0.25 + 1 + 4 =
// 5.25, while (2, 1) gives 0.25 + 2 + 2 = 4.25.
template <typename... TArgs>
double RecordReal(const char* name, TArgs... args)
{
    Record(name, args...);
    // The quarter makes a call without arguments answer 0.25, which a result lost as 0 cannot
    // match, and shows whether the fraction survives the return.
    double sum = 0.25;
    // Raised before it is used, so the first factor is 1. For (2, "abc") the sum is 0.25 + 1 * 2 +
    // 2 * 3 = 8.25.
    int i = 0;
    ((sum += ++i * Weight(args)), ...);
    return sum;
}

// Returns the shared buffer itself and not a copy; the caller must not free it.
template <typename... TArgs>
const char* RecordText(const char* name, TArgs... args)
{
    Record(name, args...);
    return s_lastCall;
}

typedef int32_t (*TPostEvent)(int32_t mapIndex, int32_t eventType);
// Variadic: after the count come three arguments for an entry, a key, a double and a text, as the
// calls below pass them. The compiler does not check or convert these, so a number must be written
// 7.0 and not 7.
typedef int32_t (*TMapCreate)(int32_t count, ...);
// The result tells whether the entry was added; the callers below stop at the first false.
typedef bool (*TMapAddReal)(int32_t mapIndex, const char* key, double value);
typedef bool (*TMapAddString)(int32_t mapIndex, const char* key, const char* value);

// This and the three pointers below are null until RegisterCallbacks stores them, which is what
// the -2 answers rest on.
TPostEvent s_postEvent;
TMapCreate s_mapCreate;
TMapAddReal s_mapAddReal;
TMapAddString s_mapAddString;
int s_registerCount;

}  // namespace

// Does not record itself, so asking for the record leaves it in place and it can be asked for
// again.
EXPORT const char* last_call(void)
{
    return s_lastCall;
}

// Gives the caller a null text result to cope with. It records nothing, so last_call still answers
// the call before it.
EXPORT const char* text_null(void)
{
    return nullptr;
}

// Stores the pointers without calling them; a second call replaces all four. The parameter order
// is also the numbering callback_address uses.
EXPORT double RegisterCallbacks(TPostEvent postEvent, TMapCreate mapCreate, TMapAddReal mapAddReal,
                                TMapAddString mapAddString)
{
    s_postEvent = postEvent;
    s_mapCreate = mapCreate;
    s_mapAddReal = mapAddReal;
    s_mapAddString = mapAddString;
    // Lets a test tell one registration from a repeated one, which the stored pointers alone would
    // not show.
    ++s_registerCount;
    return 0.0;
}

// The count is widened to double, as the library's exported functions return either a double or a
// text.
EXPORT double register_count(void)
{
    return s_registerCount;
}

// The handed function `which` (0 to 3, in the order handed) as a number:
// user-space addresses fit a double's 53 bits exactly.
EXPORT double callback_address(double which)
{
    // The order must follow the parameters of RegisterCallbacks: 0 is the post function and 3 the
    // one that adds a text.
    const void* addresses[] = {reinterpret_cast<const void*>(s_postEvent), reinterpret_cast<const void*>(s_mapCreate),
                               reinterpret_cast<const void*>(s_mapAddReal),
                               reinterpret_cast<const void*>(s_mapAddString)};
    // The conversion drops the fraction, so 2.9 selects entry 2 and -0.5 selects entry 0.
    int i = int(which);
    // An index outside 0 to 3 answers -1, while a function not registered yet answers 0. The
    // pointer goes through uintptr_t because it cannot be converted to double directly.
    return i >= 0 && i < 4 ? double(reinterpret_cast<uintptr_t>(addresses[i])) : -1.0;
}

// A map {"id": 7, "status": "done"} posted as an event of the given type;
// answers the post's result.
EXPORT double callback_post_map(double eventType)
{
    // Checked before anything is built, so an answer of -2 means that no map was created.
    if (s_mapCreate == nullptr || s_postEvent == nullptr) return -2.0;
    // The count of 2 stands for two groups of three. The number entry fills its text place with
    // null and the text entry fills its number place with 0.0, so both have the same shape. The
    // cast gives the null the type const char* in the variadic list.
    int32_t map = s_mapCreate(2, "id", 7.0, static_cast<const char*>(nullptr), "status", 0.0, "done");
    // Two more entries go in through the separate add functions, so the map ends up with four. If
    // "extra" is refused, "note" is not tried.
    bool added = s_mapAddReal(map, "extra", 2.5) && s_mapAddString(map, "note", "hi");
    // The event is posted only when both adds succeeded; otherwise the answer is -3. The event
    // type loses any fraction in the conversion to int32_t.
    return added ? s_postEvent(map, int32_t(eventType)) : -3.0;
}

// The same map built and kept for game code to read: answers its index, or
// -2 before RegisterCallbacks and -3 when an add is refused.
EXPORT double callback_make_map(void)
{
    // The post function is not checked here, as this map is handed back by index and not posted.
    if (s_mapCreate == nullptr) return -2.0;
    int32_t map = s_mapCreate(2, "id", 7.0, static_cast<const char*>(nullptr), "status", 0.0, "done");
    bool added = s_mapAddReal(map, "extra", 2.5) && s_mapAddString(map, "note", "hi");
    // The index travels as a double, which holds any 32-bit integer exactly.
    return added ? map : -3.0;
}

// ------------------------------------------------------------ signatures ---

EXPORT double mix_d_(void)
{
    // With no arguments both folds are empty: the record is "mix_d_()" and the answer 0.25. The
    // name is passed by hand here and in the functions below, so it must be kept equal to the
    // function's own name.
    return RecordReal("mix_d_");
}

EXPORT const char* mix_s_(void)
{
    return RecordText("mix_s_");
}

// A lone double comes back with the quarter added: 2 answers 2.25.
EXPORT double mix_d_d(double a0)
{
    return RecordReal("mix_d_d", a0);
}

EXPORT const char* mix_s_d(double a0)
{
    return RecordText("mix_s_d", a0);
}

// "abc" answers 0.25 + 3 = 3.25, an empty text 0.25 and a null 0.25 - 1 = -0.75.
EXPORT double mix_d_s(const char* a0)
{
    return RecordReal("mix_d_s", a0);
}

EXPORT const char* mix_s_s(const char* a0)
{
    return RecordText("mix_s_s", a0);
}

// For (3, 4) the sum is 0.25 + 3 + 8 = 11.25; with the arguments swapped it would be 10.25.
EXPORT double mix_d_dd(double a0, double a1)
{
    return RecordReal("mix_d_dd", a0, a1);
}

EXPORT const char* mix_s_dd(double a0, double a1)
{
    return RecordText("mix_s_dd", a0, a1);
}

// Paired with mix_d_sd below. On x86-64 System V and AArch64, doubles and pointers travel in
// separate register files, so both signatures put the same two values into the same registers. The
// order shows in the sum: (1.5, "ab") answers 0.25 + 1.5 + 4 = 5.75.
EXPORT double mix_d_ds(double a0, const char* a1)
{
    return RecordReal("mix_d_ds", a0, a1);
}

EXPORT const char* mix_s_ds(double a0, const char* a1)
{
    return RecordText("mix_s_ds", a0, a1);
}

// The counterpart of mix_d_ds: ("ab", 1.5) answers 0.25 + 2 + 3 = 5.25.
EXPORT double mix_d_sd(const char* a0, double a1)
{
    return RecordReal("mix_d_sd", a0, a1);
}

EXPORT const char* mix_s_sd(const char* a0, double a1)
{
    return RecordText("mix_s_sd", a0, a1);
}

EXPORT double mix_d_ss(const char* a0, const char* a1)
{
    return RecordReal("mix_d_ss", a0, a1);
}

// For "a" and a null the record reads "mix_s_ss(a,(null))".
EXPORT const char* mix_s_ss(const char* a0, const char* a1)
{
    return RecordText("mix_s_ss", a0, a1);
}

// (1, 2, 3) answers 0.25 + 1 + 4 + 9 = 14.25.
EXPORT double mix_d_ddd(double a0, double a1, double a2)
{
    return RecordReal("mix_d_ddd", a0, a1, a2);
}

EXPORT const char* mix_s_ddd(double a0, double a1, double a2)
{
    return RecordText("mix_s_ddd", a0, a1, a2);
}

EXPORT double mix_d_dds(double a0, double a1, const char* a2)
{
    return RecordReal("mix_d_dds", a0, a1, a2);
}

EXPORT const char* mix_s_dds(double a0, double a1, const char* a2)
{
    return RecordText("mix_s_dds", a0, a1, a2);
}

// A text between two doubles: (2, "abcd", 1) answers 0.25 + 2 + 8 + 3 = 13.25.
EXPORT double mix_d_dsd(double a0, const char* a1, double a2)
{
    return RecordReal("mix_d_dsd", a0, a1, a2);
}

EXPORT const char* mix_s_dsd(double a0, const char* a1, double a2)
{
    return RecordText("mix_s_dsd", a0, a1, a2);
}

EXPORT double mix_d_dss(double a0, const char* a1, const char* a2)
{
    return RecordReal("mix_d_dss", a0, a1, a2);
}

EXPORT const char* mix_s_dss(double a0, const char* a1, const char* a2)
{
    return RecordText("mix_s_dss", a0, a1, a2);
}

EXPORT double mix_d_sdd(const char* a0, double a1, double a2)
{
    return RecordReal("mix_d_sdd", a0, a1, a2);
}

EXPORT const char* mix_s_sdd(const char* a0, double a1, double a2)
{
    return RecordText("mix_s_sdd", a0, a1, a2);
}

// A null in the last place pulls the sum down by its position: ("a", 2, null) answers 0.25 + 1 + 4
// - 3 = 2.25.
EXPORT double mix_d_sds(const char* a0, double a1, const char* a2)
{
    return RecordReal("mix_d_sds", a0, a1, a2);
}

EXPORT const char* mix_s_sds(const char* a0, double a1, const char* a2)
{
    return RecordText("mix_s_sds", a0, a1, a2);
}

EXPORT double mix_d_ssd(const char* a0, const char* a1, double a2)
{
    return RecordReal("mix_d_ssd", a0, a1, a2);
}

EXPORT const char* mix_s_ssd(const char* a0, const char* a1, double a2)
{
    return RecordText("mix_s_ssd", a0, a1, a2);
}

// An empty text adds nothing but still takes its position: ("", "bb", "c") answers 0.25 + 0 + 4 +
// 3 = 7.25.
EXPORT double mix_d_sss(const char* a0, const char* a1, const char* a2)
{
    return RecordReal("mix_d_sss", a0, a1, a2);
}

EXPORT const char* mix_s_sss(const char* a0, const char* a1, const char* a2)
{
    return RecordText("mix_s_sss", a0, a1, a2);
}

// Four ones answer 0.25 + 1 + 2 + 3 + 4 = 10.25.
EXPORT double mix_d_dddd(double a0, double a1, double a2, double a3)
{
    return RecordReal("mix_d_dddd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_dddd(double a0, double a1, double a2, double a3)
{
    return RecordText("mix_s_dddd", a0, a1, a2, a3);
}

EXPORT double mix_d_ddds(double a0, double a1, double a2, const char* a3)
{
    return RecordReal("mix_d_ddds", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ddds(double a0, double a1, double a2, const char* a3)
{
    return RecordText("mix_s_ddds", a0, a1, a2, a3);
}

EXPORT double mix_d_ddsd(double a0, double a1, const char* a2, double a3)
{
    return RecordReal("mix_d_ddsd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ddsd(double a0, double a1, const char* a2, double a3)
{
    return RecordText("mix_s_ddsd", a0, a1, a2, a3);
}

EXPORT double mix_d_ddss(double a0, double a1, const char* a2, const char* a3)
{
    return RecordReal("mix_d_ddss", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ddss(double a0, double a1, const char* a2, const char* a3)
{
    return RecordText("mix_s_ddss", a0, a1, a2, a3);
}

EXPORT double mix_d_dsdd(double a0, const char* a1, double a2, double a3)
{
    return RecordReal("mix_d_dsdd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_dsdd(double a0, const char* a1, double a2, double a3)
{
    return RecordText("mix_s_dsdd", a0, a1, a2, a3);
}

EXPORT double mix_d_dsds(double a0, const char* a1, double a2, const char* a3)
{
    return RecordReal("mix_d_dsds", a0, a1, a2, a3);
}

// Called with (1, "a", 2, "b"), it answers "mix_s_dsds(1,a,2,b)".
EXPORT const char* mix_s_dsds(double a0, const char* a1, double a2, const char* a3)
{
    return RecordText("mix_s_dsds", a0, a1, a2, a3);
}

EXPORT double mix_d_dssd(double a0, const char* a1, const char* a2, double a3)
{
    return RecordReal("mix_d_dssd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_dssd(double a0, const char* a1, const char* a2, double a3)
{
    return RecordText("mix_s_dssd", a0, a1, a2, a3);
}

EXPORT double mix_d_dsss(double a0, const char* a1, const char* a2, const char* a3)
{
    return RecordReal("mix_d_dsss", a0, a1, a2, a3);
}

EXPORT const char* mix_s_dsss(double a0, const char* a1, const char* a2, const char* a3)
{
    return RecordText("mix_s_dsss", a0, a1, a2, a3);
}

EXPORT double mix_d_sddd(const char* a0, double a1, double a2, double a3)
{
    return RecordReal("mix_d_sddd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_sddd(const char* a0, double a1, double a2, double a3)
{
    return RecordText("mix_s_sddd", a0, a1, a2, a3);
}

EXPORT double mix_d_sdds(const char* a0, double a1, double a2, const char* a3)
{
    return RecordReal("mix_d_sdds", a0, a1, a2, a3);
}

EXPORT const char* mix_s_sdds(const char* a0, double a1, double a2, const char* a3)
{
    return RecordText("mix_s_sdds", a0, a1, a2, a3);
}

// Alternating kinds: ("a", 2, "b", 3) answers 0.25 + 1 + 4 + 3 + 12 = 20.25.
EXPORT double mix_d_sdsd(const char* a0, double a1, const char* a2, double a3)
{
    return RecordReal("mix_d_sdsd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_sdsd(const char* a0, double a1, const char* a2, double a3)
{
    return RecordText("mix_s_sdsd", a0, a1, a2, a3);
}

EXPORT double mix_d_sdss(const char* a0, double a1, const char* a2, const char* a3)
{
    return RecordReal("mix_d_sdss", a0, a1, a2, a3);
}

EXPORT const char* mix_s_sdss(const char* a0, double a1, const char* a2, const char* a3)
{
    return RecordText("mix_s_sdss", a0, a1, a2, a3);
}

EXPORT double mix_d_ssdd(const char* a0, const char* a1, double a2, double a3)
{
    return RecordReal("mix_d_ssdd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ssdd(const char* a0, const char* a1, double a2, double a3)
{
    return RecordText("mix_s_ssdd", a0, a1, a2, a3);
}

EXPORT double mix_d_ssds(const char* a0, const char* a1, double a2, const char* a3)
{
    return RecordReal("mix_d_ssds", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ssds(const char* a0, const char* a1, double a2, const char* a3)
{
    return RecordText("mix_s_ssds", a0, a1, a2, a3);
}

EXPORT double mix_d_sssd(const char* a0, const char* a1, const char* a2, double a3)
{
    return RecordReal("mix_d_sssd", a0, a1, a2, a3);
}

EXPORT const char* mix_s_sssd(const char* a0, const char* a1, const char* a2, double a3)
{
    return RecordText("mix_s_sssd", a0, a1, a2, a3);
}

// Four nulls answer 0.25 - 1 - 2 - 3 - 4 = -9.75, the lowest sum this signature can give.
EXPORT double mix_d_ssss(const char* a0, const char* a1, const char* a2, const char* a3)
{
    return RecordReal("mix_d_ssss", a0, a1, a2, a3);
}

EXPORT const char* mix_s_ssss(const char* a0, const char* a1, const char* a2, const char* a3)
{
    return RecordText("mix_s_ssss", a0, a1, a2, a3);
}

// From five arguments on the signatures hold doubles alone, so the name gives their number instead
// of their kinds. Five ones answer 15.25.
EXPORT double reals_d_5(double a0, double a1, double a2, double a3, double a4)
{
    return RecordReal("reals_d_5", a0, a1, a2, a3, a4);
}

EXPORT const char* reals_s_5(double a0, double a1, double a2, double a3, double a4)
{
    return RecordText("reals_s_5", a0, a1, a2, a3, a4);
}

EXPORT double reals_d_6(double a0, double a1, double a2, double a3, double a4, double a5)
{
    return RecordReal("reals_d_6", a0, a1, a2, a3, a4, a5);
}

EXPORT const char* reals_s_6(double a0, double a1, double a2, double a3, double a4, double a5)
{
    return RecordText("reals_s_6", a0, a1, a2, a3, a4, a5);
}

EXPORT double reals_d_7(double a0, double a1, double a2, double a3, double a4, double a5, double a6)
{
    return RecordReal("reals_d_7", a0, a1, a2, a3, a4, a5, a6);
}

EXPORT const char* reals_s_7(double a0, double a1, double a2, double a3, double a4, double a5, double a6)
{
    return RecordText("reals_s_7", a0, a1, a2, a3, a4, a5, a6);
}

// Eight doubles are the most that x86-64 System V and AArch64 pass in floating-point registers.
// Eight ones answer 36.25.
EXPORT double reals_d_8(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7)
{
    return RecordReal("reals_d_8", a0, a1, a2, a3, a4, a5, a6, a7);
}

EXPORT const char* reals_s_8(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7)
{
    return RecordText("reals_s_8", a0, a1, a2, a3, a4, a5, a6, a7);
}

// On those same platforms the ninth double is the first to go on the stack, so a8 checks a
// different path from the others. Nine ones answer 45.25, and a lost a8 would take 9 from that.
EXPORT double reals_d_9(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                        double a8)
{
    return RecordReal("reals_d_9", a0, a1, a2, a3, a4, a5, a6, a7, a8);
}

EXPORT const char* reals_s_9(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                             double a8)
{
    return RecordText("reals_s_9", a0, a1, a2, a3, a4, a5, a6, a7, a8);
}

EXPORT double reals_d_10(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9)
{
    return RecordReal("reals_d_10", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

EXPORT const char* reals_s_10(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9)
{
    return RecordText("reals_s_10", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

EXPORT double reals_d_11(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10)
{
    return RecordReal("reals_d_11", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}

EXPORT const char* reals_s_11(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10)
{
    return RecordText("reals_s_11", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}

// Twelve ones answer 0.25 + 78 = 78.25.
EXPORT double reals_d_12(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11)
{
    return RecordReal("reals_d_12", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
}

EXPORT const char* reals_s_12(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10, double a11)
{
    return RecordText("reals_s_12", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
}

EXPORT double reals_d_13(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11, double a12)
{
    return RecordReal("reals_d_13", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

EXPORT const char* reals_s_13(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10, double a11, double a12)
{
    return RecordText("reals_s_13", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

EXPORT double reals_d_14(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11, double a12, double a13)
{
    return RecordReal("reals_d_14", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
}

EXPORT const char* reals_s_14(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10, double a11, double a12, double a13)
{
    return RecordText("reals_s_14", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
}

EXPORT double reals_d_15(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11, double a12, double a13, double a14)
{
    return RecordReal("reals_d_15", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);
}

EXPORT const char* reals_s_15(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10, double a11, double a12, double a13, double a14)
{
    return RecordText("reals_s_15", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);
}

// The numbers 1 to 16 in order answer 0.25 plus the sum of their squares, 1496.25. Another order
// of the same numbers gives a smaller sum.
EXPORT double reals_d_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                         double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15)
{
    return RecordReal("reals_d_16", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

// A "%g" text takes at most 13 characters for a finite double, as in "-1.23457e-308". Sixteen of
// them with 15 commas, the name and the parentheses come to 235, well within s_lastCall.
EXPORT const char* reals_s_16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7,
                              double a8, double a9, double a10, double a11, double a12, double a13, double a14,
                              double a15)
{
    return RecordText("reals_s_16", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

namespace {

// The destructor below runs in any process that loads the library and ends normally, so this flag
// keeps it silent unless a test has armed the report.
bool s_exitReportArmed = false;

// Holds no data; an object of this type exists for its destructor alone.
struct SExitReport {
    ~SExitReport()
    {
        if (s_exitReportArmed) fputs("test extension: a static destructor ran at exit\n", stderr);
    }
};
// Set up when the library is loaded, before arm_exit_report can be called. Handlers and static
// destructors run in reverse order of registration, so at exit the handler's line comes before the
// destructor's.
SExitReport s_exitReport;

void ReportExitHandler()
{
    fputs("test extension: an exit handler ran\n", stderr);
}

}  // namespace

EXPORT double arm_exit_report()
{
    // atexit runs a function once for every time it was registered, so arming twice without this
    // test would print the handler's line twice. The flag must be set after the test, or the
    // handler would never be registered.
    if (!s_exitReportArmed) atexit(ReportExitHandler);
    s_exitReportArmed = true;
    // Written at every call, also when already armed. The standard error is not buffered, so the
    // line gets out even if the process then ends by _Exit.
    fputs("test extension: the exit report is armed\n", stderr);
    // Arming counts as a recorded call too: last_call then answers "arm_exit_report()", and the
    // result is 0.25.
    return RecordReal("arm_exit_report");
}
