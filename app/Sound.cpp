#include "Sound.h"

#include <canberra.h>

TDesktopSoundPlayer::~TDesktopSoundPlayer()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop = true;
        FQueue.clear();
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TDesktopSoundPlayer::Play(TSystemSound sound)
{
    std::lock_guard<std::mutex> lock(FMutex);
    // A burst of errors should not queue a minute of beeps.
    if (FQueue.size() >= 4)
        return;
    FQueue.push_back(sound);
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
    FWake.notify_one();
}

void TDesktopSoundPlayer::Run()
{
    ca_context* ctx = nullptr;
    if (ca_context_create(&ctx) != CA_SUCCESS)
        ctx = nullptr;
    for (;;) {
        TSystemSound sound;
        {
            std::unique_lock<std::mutex> lock(FMutex);
            FWake.wait(lock, [this] { return FStop || !FQueue.empty(); });
            if (FStop)
                break;
            sound = FQueue.front();
            FQueue.pop_front();
        }
        if (ctx)
            ca_context_play(
                ctx, 0, CA_PROP_EVENT_ID, sound == TSystemSound::Hand ? "dialog-error" : "dialog-information", nullptr);
    }
    if (ctx)
        ca_context_destroy(ctx);
}
