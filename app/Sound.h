#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The two system sounds the window plays.
enum class TSystemSound { Hand, Asterisk };

class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // Starts the sound and returns at once; a sound that cannot be played is dropped.
    virtual void Play(TSystemSound sound) = 0;
};

// The desktop's event sounds ("dialog-error", "dialog-information") through libcanberra, on a
// thread of its own so that a slow or missing sound server never holds up the window.
class TDesktopSoundPlayer final : public TSoundPlayer {
public:
    TDesktopSoundPlayer() = default;
    ~TDesktopSoundPlayer() override;
    TDesktopSoundPlayer(const TDesktopSoundPlayer&) = delete;
    TDesktopSoundPlayer& operator=(const TDesktopSoundPlayer&) = delete;
    void Play(TSystemSound sound) override;

private:
    void Run();
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TSystemSound> FQueue;
    bool FStop = false;
    std::thread FThread;
};
