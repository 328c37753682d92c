// The game's window seen from outside: the runner program shows the built
// game on an X server of its own (Xvfb, 1920 x 1080), and the window is
// resized, switched to full screen by the F11 key and by the window
// manager, and back. Each time the window is read back from the X server:
// the menu fills the largest rectangle of the game's 4:3 shape, centred,
// black bars around it, and looks as it does at 640 x 480. A click on a
// menu button of the letterboxed picture lands on it.
//
// The X server has no window manager, so the test plays one: it honours
// the full-screen requests the runner sends to the screen's root as a
// desktop's manager does (the whole screen and the full-screen state), and
// switches the window itself for the manager's own request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/Oracle.h"

namespace {

// Prints "ok STEP ..." or "fail STEP ..." per step. A step is retried for
// a while, since the runner follows the X server's events at its own pace.
constexpr const char* kWindowScript = R"PY(
import ctypes, ctypes.util, json, os, re, subprocess, sys, threading, time
config = json.load(open(sys.argv[1]))
if os.environ.get('GAME_WINDOW_TEST_UNDER_X') != '1':
    env = dict(os.environ, GAME_WINDOW_TEST_UNDER_X='1')
    run = subprocess.run(['xvfb-run', '-a', '-s', '-screen 0 1920x1080x24', sys.executable, sys.argv[0], sys.argv[1]],
                         env=env, capture_output=True, text=True, timeout=400)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    sys.exit(run.returncode)
from PIL import Image, ImageChops, ImageStat

X = ctypes.CDLL(ctypes.util.find_library('X11'))
Xtst = ctypes.CDLL(ctypes.util.find_library('Xtst'))
V, UL, I, UI = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
def sig(f, res, *args):
    f.restype = res
    f.argtypes = list(args)
class XImage(ctypes.Structure):
    _fields_ = [('width', I), ('height', I), ('xoffset', I), ('format', I), ('data', ctypes.POINTER(ctypes.c_ubyte)),
                ('byte_order', I), ('bitmap_unit', I), ('bitmap_bit_order', I), ('bitmap_pad', I), ('depth', I),
                ('bytes_per_line', I), ('bits_per_pixel', I)]
sig(X.XOpenDisplay, V, ctypes.c_char_p)
sig(X.XDefaultRootWindow, UL, V)
sig(X.XGetImage, ctypes.POINTER(XImage), V, UL, I, I, UI, UI, UL, I)
sig(X.XDestroyImage, I, ctypes.POINTER(XImage))
sig(X.XMoveResizeWindow, I, V, UL, I, I, UI, UI)
sig(X.XFlush, I, V)
sig(X.XInternAtom, UL, V, ctypes.c_char_p, I)
sig(X.XChangeProperty, I, V, UL, UL, UL, I, I, V, I)
sig(X.XDeleteProperty, I, V, UL, UL)
sig(X.XSelectInput, I, V, UL, ctypes.c_long)
sig(X.XNextEvent, I, V, V)
sig(X.XKeysymToKeycode, ctypes.c_ubyte, V, UL)
sig(Xtst.XTestFakeKeyEvent, I, V, UI, I, UL)
sig(Xtst.XTestFakeMotionEvent, I, V, I, I, I, UL)
sig(Xtst.XTestFakeButtonEvent, I, V, UI, I, UL)
SCREEN = (1920, 1080)
XK_F11 = 0xFFC8
test_display = X.XOpenDisplay(None)
manager_display = X.XOpenDisplay(None)
lock = threading.Lock()

def atom(display, name):
    return X.XInternAtom(display, name.encode(), 0)

def geometry(window):
    out = subprocess.run(['xwininfo', '-id', hex(window)], capture_output=True, text=True).stdout
    field = lambda name: int(re.search(name + r':\s+(-?\d+)', out).group(1))
    return field('Absolute upper-left X'), field('Absolute upper-left Y'), field('Width'), field('Height')

# The stand-in window manager.
restore = {}
def manager_full_screen(display, window, on):
    with lock:
        state = atom(display, '_NET_WM_STATE')
        if on:
            restore[window] = geometry(window)
            X.XMoveResizeWindow(display, window, 0, 0, *SCREEN)
            value = (ctypes.c_ulong * 1)(atom(display, '_NET_WM_STATE_FULLSCREEN'))
            X.XChangeProperty(display, window, state, 4, 32, 0, value, 1)
        else:
            X.XDeleteProperty(display, window, state)
            if window in restore:
                x, y, w, h = restore.pop(window)
                X.XMoveResizeWindow(display, window, x, y, w, h)
        X.XFlush(display)

def manager_loop():
    X.XSelectInput(manager_display, X.XDefaultRootWindow(manager_display), 1 << 19)  # substructure notify
    X.XFlush(manager_display)
    state, full = atom(manager_display, '_NET_WM_STATE'), atom(manager_display, '_NET_WM_STATE_FULLSCREEN')
    event = (ctypes.c_long * 24)()
    while True:
        X.XNextEvent(manager_display, event)
        # A client message: the window, its type, then five longs (action, atoms).
        if event[0] & 0xFFFFFFFF != 33 or event[5] != state or full not in (event[8], event[9]):
            continue
        on = event[7] == 1 or (event[7] == 2 and event[4] not in restore)
        manager_full_screen(manager_display, event[4], on)
threading.Thread(target=manager_loop, daemon=True).start()

def grab(window):
    x, y, w, h = geometry(window)
    image = X.XGetImage(test_display, X.XDefaultRootWindow(test_display), 0, 0, SCREEN[0], SCREEN[1], 0xFFFFFFFF, 2)
    stride = image.contents.bytes_per_line
    raw = ctypes.string_at(image.contents.data, stride * SCREEN[1])
    X.XDestroyImage(image)
    screen = Image.frombuffer('RGBX', SCREEN, raw, 'raw', 'BGRX', stride, 1).convert('RGB')
    return screen.crop((x, y, x + w, y + h))

def key(sym):
    code = X.XKeysymToKeycode(test_display, sym)
    Xtst.XTestFakeKeyEvent(test_display, code, 1, 0)
    Xtst.XTestFakeKeyEvent(test_display, code, 0, 0)
    X.XFlush(test_display)

def click(x, y):
    Xtst.XTestFakeMotionEvent(test_display, -1, x, y, 0)
    X.XFlush(test_display)
    time.sleep(0.3)
    Xtst.XTestFakeButtonEvent(test_display, 1, 1, 0)
    X.XFlush(test_display)
    time.sleep(0.3)
    Xtst.XTestFakeButtonEvent(test_display, 1, 0, 0)
    X.XFlush(test_display)

def fit(w, h):
    if w * 3 > h * 4:
        aw, ah = (h * 4 + 1) // 3, h
    else:
        aw, ah = w, (w * 3 + 2) // 4
    return (w - aw) // 2, (h - ah) // 2, aw, ah

def difference(a, b):
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3

def bars(picture, area):
    x, y, w, h = area
    mask = Image.new('L', picture.size, 255)
    mask.paste(0, (x, y, x + w, y + h))
    return max(max(extreme[1] for extreme in Image.composite(picture, Image.new('RGB', picture.size), mask).getextrema()), 0)

# Waits for the picture of the window at (w, h) to be the menu scaled into
# the game area: bars black, the area within a small mean difference of
# the 640 x 480 menu.
def expect(step, window, size, reference, keep):
    last = 'no picture'
    for _ in range(60):
        time.sleep(0.5)
        x, y, w, h = geometry(window)
        if (w, h) != size:
            last = f'window {w} x {h}'
            continue
        picture = grab(window)
        area = fit(w, h)
        shown = picture.crop((area[0], area[1], area[0] + area[2], area[1] + area[3])).resize((640, 480), Image.BOX)
        mean, bar = difference(shown, reference), bars(picture, area)
        last = f'window {w} x {h}, area {area}, bars up to {bar}, mean difference {mean:.2f}'
        if bar <= 8 and mean < 5:
            if keep:
                picture.save(os.path.join(keep, f'window_{step}.png'))
            print('ok', step, last)
            return True
    print('fail', step, last)
    return False

env = {k: v for k, v in os.environ.items() if k not in ('SDL_VIDEODRIVER', 'WAYLAND_DISPLAY')}
env['XDG_DATA_HOME'] = config['home']
runner = subprocess.Popen([config['runner'], '-game', config['game']], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
keep = config.get('keep')
try:
    window = None
    for _ in range(120):
        time.sleep(0.5)
        found = re.search(r'(0x[0-9a-f]+) "Fennigrow"',
                          subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout)
        if found:
            window = int(found.group(1), 16)
            break
    if window is None:
        sys.exit('no window titled "Fennigrow"')
    # The menu at the game's own size, once two reads agree and the frame's
    # gold corner shows.
    reference, previous = None, None
    for _ in range(120):
        time.sleep(0.5)
        picture = grab(window)
        if picture.size == (640, 480) and previous is not None and difference(picture, previous) == 0:
            r, g, b = picture.getpixel((4, 4))
            if abs(r - 0xE0) < 16 and abs(g - 0xB0) < 16 and abs(b - 0x30) < 16:
                reference = picture
                break
        previous = picture
    if reference is None:
        sys.exit('the menu never showed at 640 x 480')
    if keep:
        reference.save(os.path.join(keep, 'window_menu.png'))
    for w, h in [(1280, 960), (1000, 600)]:
        X.XMoveResizeWindow(test_display, window, 0, 0, w, h)
        X.XFlush(test_display)
        expect(f'{w}x{h}', window, (w, h), reference, keep)
    key(XK_F11)
    expect('f11_full_screen', window, SCREEN, reference, keep)
    key(XK_F11)
    expect('f11_back', window, (1000, 600), reference, keep)
    manager_full_screen(test_display, window, True)
    expect('manager_full_screen', window, SCREEN, reference, keep)
    manager_full_screen(test_display, window, False)
    expect('manager_back', window, (1000, 600), reference, keep)
    # A click in the left bar does nothing; one on the Credits button, at
    # (370, 365) of the menu, opens the credits.
    click(50, 456)
    expect('bar_click', window, (1000, 600), reference, keep)
    click(100 + 370 * 5 // 4, 365 * 5 // 4)
    for _ in range(40):
        time.sleep(0.5)
        shown = grab(window).crop((100, 0, 900, 600)).resize((640, 480), Image.BOX)
        if difference(shown, reference) > 20:
            print('ok credits_click opened another screen')
            break
    else:
        print('fail credits_click the menu stayed')
finally:
    runner.kill()
    runner.wait()
)PY";

} // namespace

// The body only prepares a data directory, hands the script a JSON config and judges the lines it
// prints; the driving is done in Python. The script runs as two processes: the first starts itself
// again under xvfb-run with GAME_WINDOW_TEST_UNDER_X set and passes on the inner output and exit
// status, the second opens the display and starts the runner. The steps depend on their order: F11
// and the manager's request are both expected to return to 1000 x 600, the size the last resize
// left, and both click positions are worked out for that size.
TEST(GameWindow, TheMenuScalesLetterboxedThroughResizesAndFullScreenAndTakesClicks)
{
    // Declared first so that it outlives the script's run, since the runner's data home lies under
    // it. The script kills the runner and waits for it in a finally block, so the game has ended
    // by the time an ordinary run returns here.
    CTempDir dir;
    // The script sets XDG_DATA_HOME to data-home for the runner, which keeps the run apart from
    // the user's own data. The same path is spelled out again for the save file and for the
    // config's home entry, and the three have to stay in step.
    std::filesystem::create_directories(dir.File("data-home/zqrunner"));
    // A save with a language chosen: the game goes from the intro to the menu.
    ASSERT_TRUE(WriteWholeFile(dir.File("data-home/zqrunner/Fennigrow_Save"), "W09wdGlvbnNdDQpMYW5nPSIwIg0K"));
    // Null when the variable is unset; the config then has no keep entry and the script saves no
    // pictures. Otherwise it names a directory that must already exist, where the reference menu
    // goes to window_menu.png and each matched step to a window_ file with the step's name.
    const char* keep = std::getenv("ENGINE_KEEP_READBACK");
    // Builds the JSON object by hand. The paths go between the quotes unchanged, so they must hold
    // no double quote or backslash for json.load to read them back. The comma before keep belongs
    // to the optional part, which leaves the object well formed both with and without it.
    const std::string config = std::string("{\"runner\": \"") + TEST_RUNNER_PROGRAM + "\", \"game\": \"" +
                               TEST_GAME_DATA_FILE + "\", \"home\": \"" + dir.File("data-home") + "\"" +
                               (keep != nullptr ? std::string(", \"keep\": \"") + keep + "\"" : "") + "}";
    // Streamed into the assertions as well, because a step's line carries its last measurement:
    // window size, game area, brightest value in the bars and mean difference from the menu. A
    // picture matches with bars up to 8 and a mean below 5.
    std::string out;
    // Stops the test when the script itself breaks off, as it does through sys.exit if no window
    // or no menu shows up. A step that fails only prints its line and lets the script run on to a
    // normal end, so the steps are judged below. The waits add up to at most 60 s for the window,
    // 60 s for the menu, 7 x 30 s for the picture steps and 20 s for the credits, 350 s in all,
    // under the script's own limit of 400 s; longer retries need that limit raised too.
    ASSERT_TRUE(Oracle_RunPython(kWindowScript, config, &out)) << out;
    std::istringstream lines(out);
    // The count relies on one line per step: expect() prints once, at the first match or after 60
    // tries, and the credits loop prints once, before its break or in its else branch.
    int32_t steps = 0;
    // With empty output this loop checks nothing, so the count after it is what catches a silent
    // run.
    for (std::string line; std::getline(lines, line);) {
        // Counted before the line is judged, so a failed step still counts: seven ok lines and one
        // fail line give 8 here and a single failure from the check below.
        ++steps;
        // Searching backwards from position 0 can match only at the front, which makes this a
        // starts-with test: "ok f11_back ..." gives 0, "fail f11_back ..." gives npos. EXPECT lets
        // the remaining steps be reported too.
        EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
    }
    // Two resizes, F11 on and off, the manager on and off, the bar click and the credits click. At
    // 1000 x 600 the picture is 800 wide between bars of 100, a scale of 5/4, so the button at
    // (370, 365) is clicked at (562, 456); the bar click at (50, 456) has the same height but lies
    // left of the picture. A step added to the script needs this number raised.
    EXPECT_EQ(steps, 8) << out;
}
