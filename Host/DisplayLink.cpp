#include "Host/DisplayLink.h"

#include <SDL.h>

#include <chrono>
#include <mutex>

namespace {

constexpr double kUnknownRatePeriod = 1.0 / 60.0;

typedef std::chrono::steady_clock TLinkClock;

TLinkClock::duration PeriodDuration(double seconds)
{
    return std::chrono::duration_cast<TLinkClock::duration>(std::chrono::duration<double>(seconds));
}

// The engine's mutex as the standard library's locks and waits take one.
// The link never locks its mutex twice on one thread, so a wait that
// unlocks it once releases it.
class CLinkLock {
public:
    explicit CLinkLock(Mutex& mutex) : m_mutex(mutex) {}
    void lock() { m_mutex.Lock(); }
    void unlock() { m_mutex.Unlock(); }

private:
    Mutex& m_mutex;
};

} // namespace

double DisplayLink_PeriodForRate(int32_t refreshRate)
{
    return refreshRate > 0 ? 1.0 / double(refreshRate) : kUnknownRatePeriod;
}

CDisplayLink::CDisplayLink(double periodSeconds) : m_period(periodSeconds > 0.0 ? periodSeconds : kUnknownRatePeriod) {}

CDisplayLink::~CDisplayLink() { Stop(); }

double CDisplayLink::PeriodOfDisplay(int32_t displayIndex)
{
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(displayIndex, &mode) != 0) return kUnknownRatePeriod;
    return DisplayLink_PeriodForRate(mode.refresh_rate);
}

void CDisplayLink::SetOutputCallback(TDisplayLinkOutput callback, void* context)
{
    MutexScope lock(m_mutex);
    m_callback = callback;
    m_context = context;
}

void CDisplayLink::SetCurrentDisplay(int32_t displayIndex)
{
    const double period = PeriodOfDisplay(displayIndex);
    MutexScope lock(m_mutex);
    m_period = period;
}

double CDisplayLink::ActualOutputRefreshPeriod() const
{
    MutexScope lock(m_mutex);
    return m_period;
}

bool CDisplayLink::Start()
{
    if (m_started) return false;
    {
        MutexScope lock(m_mutex);
        m_stopping = false;
    }
    m_started = m_thread.Start(RunLink, this);
    return m_started;
}

void CDisplayLink::Stop()
{
    if (!m_started) return;
    {
        MutexScope lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.Join();
    m_started = false;
}

void CDisplayLink::Tick()
{
    TDisplayLinkOutput callback;
    void* context;
    {
        MutexScope lock(m_mutex);
        callback = m_callback;
        context = m_context;
    }
    if (callback != nullptr) callback(this, context);
}

int CDisplayLink::RunLink(CThread* thread)
{
    static_cast<CDisplayLink*>(thread->UserData())->ThreadMain();
    return 0;
}

// Refreshes fall on a fixed grid from the start; a link that fell more than
// a period behind (a suspended process) starts a new grid from now rather
// than firing the missed refreshes in a burst.
void CDisplayLink::ThreadMain()
{
    CLinkLock linkLock(m_mutex);
    std::unique_lock<CLinkLock> lock(linkLock);
    TLinkClock::time_point due = TLinkClock::now() + PeriodDuration(m_period);
    while (!m_stopping) {
        if (m_wake.wait_until(lock, due, [this] { return m_stopping; })) break;
        lock.unlock();
        Tick();
        lock.lock();
        const TLinkClock::time_point now = TLinkClock::now();
        const TLinkClock::duration period = PeriodDuration(m_period);
        due += period;
        if (due + period < now) due = now + period;
    }
}
