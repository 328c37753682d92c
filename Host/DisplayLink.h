// The display link: a thread of its own that calls an output callback once
// per refresh of the display it follows, so that the main loop can count
// refreshes and learn the display's rate.
//
// The period comes from the display's current mode; a mode that does not
// know its rate (the offscreen driver's, for one) counts as 60 Hz. The
// thread (the engine's CThread) waits for each refresh on a condition
// variable with a deadline, under the link's engine Mutex, so Stop wakes it
// at once instead of waiting out a period.
//
// Start, Stop and the setters belong to one thread (the main thread); the
// callback runs on the link's thread, or on the caller's thread through
// Tick, and must touch nothing but what it shares safely with the caller.
#pragma once

#include <condition_variable>
#include <cstdint>

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

class CDisplayLink;
typedef void (*TDisplayLinkOutput)(CDisplayLink* link, void* context);

// The refresh rate a display mode reports, as a period in seconds: 1/rate,
// or 1/60 when the rate is unknown (0 or less).
double DisplayLink_PeriodForRate(int32_t refreshRate);

class CDisplayLink {
public:
    explicit CDisplayLink(double periodSeconds);
    ~CDisplayLink();
    CDisplayLink(const CDisplayLink&) = delete;
    CDisplayLink& operator=(const CDisplayLink&) = delete;

    // The refresh period of display `displayIndex` of the media library's
    // video (which must be started); a display that cannot be read counts
    // as one of unknown rate.
    static double PeriodOfDisplay(int32_t displayIndex);

    void SetOutputCallback(TDisplayLinkOutput callback, void* context);
    // Follows another display (its period takes effect at the next refresh).
    void SetCurrentDisplay(int32_t displayIndex);
    double ActualOutputRefreshPeriod() const;

    // Starts the thread; false when it runs already or cannot start.
    bool Start();
    // Wakes the thread and waits for it to end; nothing when not running.
    // No callback runs after Stop returns.
    void Stop();
    bool IsRunning() const { return m_started; }

    // One refresh as the thread makes it: the output callback, on the
    // calling thread. Tests drive refreshes through here.
    void Tick();

private:
    static int RunLink(CThread* thread);
    void ThreadMain();

    mutable Mutex m_mutex{"display link"};
    std::condition_variable_any m_wake;
    CThread m_thread;
    // Set from Start to Stop; read and written by the owning thread only.
    bool m_started = false;
    // Guarded by m_mutex.
    bool m_stopping = false;
    double m_period;
    TDisplayLinkOutput m_callback = nullptr;
    void* m_context = nullptr;
};
