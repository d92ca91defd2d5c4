#pragma once

#include "FieldEngineProbe.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// A layout change made on a thread of its own, standing in for the audio thread, and held at a
// point inside it until the test lets it go (at the latest when this goes out of scope): a stalled
// audio thread, stopped in the middle of the change.
class HeldLayoutChange
{
public:
    HeldLayoutChange (FieldEngineProbe& p, FieldEngineProbe::ChangePoint point, std::function<void()> change)
        : probe (p)
    {
        auto releasedLater = released.get_future().share();
        probe.interleaveChange ([this, point, releasedLater] (FieldEngineProbe::ChangePoint reached)
        {
            if (reached != point || reachedOnce)
                return;

            reachedOnce = true;
            held.set_value();
            releasedLater.wait();
        });

        // A change that ends without reaching the point says so at its end.
        thread = std::thread ([this, change = std::move (change)]
        {
            change();
            if (! reachedOnce)
                held.set_value();
        });

        isHeld = held.get_future().wait_for (std::chrono::seconds (30)) == std::future_status::ready && reachedOnce;
    }

    ~HeldLayoutChange() { release(); }

    // The change has reached the point and waits there (else it has ended, or not reached it in 30 s).
    bool holds() const { return isHeld; }

    // Lets the change run to its end and waits for it.
    void release()
    {
        if (! thread.joinable())
            return;

        released.set_value();
        thread.join();
        probe.interleaveChange (nullptr);
    }

private:
    FieldEngineProbe& probe;
    std::promise<void> held, released;
    bool reachedOnce = false; // the holding thread's own
    bool isHeld = false;
    std::thread thread;
};
