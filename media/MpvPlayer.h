#pragma once
// One libmpv handle that plays one source (a file path or a stream address) at a time. The
// sound player, the radio and the voice each own one, so their outputs mix. Every operation is
// safe from any thread and returns at once; playback goes on by itself. Without a sound card
// the player falls back to mpv's null output, so everything completes silently.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct mpv_handle;
struct mpv_stream_cb_info;

class MpvPlayer {
public:
    // Nothing is made here: the mpv handle comes with the first operation, so a player can be a
    // static of its class (mpv refuses to start before the program has set LC_NUMERIC to "C").
    // While keep() holds, a source that ends by itself (a server that drops the stream) is
    // loaded again after a short pause.
    explicit MpvPlayer(std::string name, std::function<bool()> keep = {});
    ~MpvPlayer();
    MpvPlayer(const MpvPlayer&) = delete;
    MpvPlayer& operator=(const MpvPlayer&) = delete;

    // The transport controls of one player, the way the window's code drives it: set the
    // source, then play or stop.
    class Controls {
    public:
        explicit Controls(MpvPlayer& player) : player_(player) {}
        void play() { player_.play(); }
        void stop() { player_.stop(); }

    private:
        MpvPlayer& player_;
    };

    void set_source(std::string source);
    // Plays the source from its beginning, dropping whatever played before.
    void play();
    void play(std::string source) {
        set_source(std::move(source));
        play();
    }
    void stop();

    // Volume 0 to 100; the amplitude is proportional to it (50 halves it). 100 at start.
    int volume() const;
    void set_volume(int v);
    // Applies step to the volume as one indivisible change; returns the new volume.
    int adjust_volume(const std::function<int(int)>& step);

    // For in-memory sources: registers an mpv stream protocol (see mpv/stream_cb.h) on the
    // handle. open is an mpv_stream_cb_open_ro_fn.
    using OpenFn = int (*)(void* user_data, char* uri, mpv_stream_cb_info* info);
    bool add_protocol(const char* protocol, void* user_data, OpenFn open);

    // False when mpv could not be started; every operation is then a silent no-op.
    bool available();

    // Counts of sources that started and ended (any reason), for callers that wait for the end
    // of what they asked for.
    uint64_t started() const { return started_.load(); }
    uint64_t finished() const { return finished_.load(); }
    // Waits until started() exceeds `after`.
    bool wait_started(uint64_t after, std::chrono::milliseconds timeout);
    // Waits until the source of the last play has ended (played out, stopped, replaced or
    // failed); true when it has.
    bool wait_done(std::chrono::milliseconds timeout);

    // Called (on a player's own thread) the first time a player finds no audio output and
    // plays on silently, with the player's name; the window tells the user. Set before the
    // players are used.
    using SilentOutputNotice = std::function<void(const std::string& player)>;
    static void on_silent_output(SilentOutputNotice notice);

    // Test hook: players made after this call write their decoded audio as WAV into
    // <dir>/<name>.wav (mpv's pcm output, not paced) instead of the sound card.
    static void route_output_to_pcm(std::string dir);
    std::string pcm_file() const;

private:
    // What the callers asked of mpv and the event thread has not carried out yet. A newer play
    // or stop replaces an older one: only the last transport request matters.
    struct Request {
        enum Kind { None, Load, Stop } kind = None;
        std::string source;
        uint64_t generation = 0;
    };

    void ensure();
    void event_loop();
    // Event thread only, with no lock held: the synchronous mpv calls.
    void carry_out(const Request& r);
    void load(const std::string& source, uint64_t generation);
    void ended(uint64_t generation);  // the source of that generation is over
    void tell_silent_output() const;

    const std::string name_;
    std::once_flag made_;
    mpv_handle* mpv_ = nullptr;  // set once inside made_, then constant
    std::string pcm_file_;       // likewise
    std::thread events_;
    std::atomic<bool> quit_{false};

    // Guards the fields below it up to the counters. Never held across an mpv call: callers
    // leave their request here and wake the event thread, which alone talks to mpv, in the
    // order the requests came. So no caller ever waits for mpv's core, and a core that is
    // busy (a slow stream, an audio server that does not answer) blocks nobody but that thread.
    mutable std::mutex m_;
    std::string source_;
    uint64_t generation_ = 0;  // bumped by every play and stop
    Request pending_;
    int volume_ = 100;
    bool volume_pending_ = false;
    uint64_t ended_generation_ = 0;    // the newest generation whose source is over
    std::condition_variable done_cv_;  // with m_: ended_generation_ changed
    const std::function<bool()> keep_;

    // Event thread only.
    // The newest playlist entry mpv numbered: one per loadfile it accepted, plus the entries a
    // folder or playlist file expanded into.
    uint64_t loads_ = 0;
    std::map<uint64_t, uint64_t> entry_generation_;  // loaded entries not yet ended
    std::string current_source_;                     // of entry loads_
    bool null_output_ = false;
    std::optional<std::chrono::steady_clock::time_point> reconnect_at_;
    uint64_t reconnect_generation_ = 0;

    std::atomic<uint64_t> started_{0};
    std::atomic<uint64_t> finished_{0};
    std::mutex wait_m_;  // guards nothing but the condition below
    std::condition_variable wait_cv_;
};
