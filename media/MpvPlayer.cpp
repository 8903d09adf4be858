#include "media/MpvPlayer.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "media/AudioOutputs.h"

namespace {

std::mutex route_m;  // guards route_dir
std::string route_dir;

// A stream that drops is tried again after this pause, so a server that refuses at once is
// not hammered.
constexpr std::chrono::milliseconds kReconnectPause{1000};

// mpv's volume is cubic (amplitude = (v/100)^3); this makes the amplitude linear in v.
double mpv_volume(int v) {
    return 100.0 * std::cbrt(std::clamp(v, 0, 100) / 100.0);
}

std::mutex notice_m;  // guards silent_notice
MpvPlayer::SilentOutputNotice silent_notice;

}  // namespace

MpvPlayer::MpvPlayer(std::string name, std::function<bool()> keep)
    : name_(std::move(name)), keep_(std::move(keep)) {}

MpvPlayer::~MpvPlayer() {
    if (!mpv_)
        return;
    quit_ = true;
    mpv_wakeup(mpv_);
    if (events_.joinable())
        events_.join();
    mpv_terminate_destroy(mpv_);
}

void MpvPlayer::on_silent_output(SilentOutputNotice notice) {
    std::lock_guard<std::mutex> g(notice_m);
    silent_notice = std::move(notice);
}

void MpvPlayer::tell_silent_output() const {
    SilentOutputNotice notice;
    {
        std::lock_guard<std::mutex> g(notice_m);
        notice = silent_notice;
    }
    if (notice)
        notice(name_);
}

void MpvPlayer::route_output_to_pcm(std::string dir) {
    std::lock_guard<std::mutex> g(route_m);
    route_dir = std::move(dir);
}

std::string MpvPlayer::pcm_file() const {
    return pcm_file_;
}

void MpvPlayer::ensure() {
    std::call_once(made_, [this] {
        mpv_handle* h = mpv_create();  // null when LC_NUMERIC is not "C"
        if (!h)
            return;
        mpv_set_option_string(h, "config", "no");
        mpv_set_option_string(h, "load-scripts", "no");
        mpv_set_option_string(h, "ytdl", "no");
        mpv_set_option_string(h, "vid", "no");
        mpv_set_option_string(h, "idle", "yes");
        mpv_set_option_string(h, "audio-display", "no");
        // No built-in scripts: each would run a Lua interpreter on a thread of its own, a few
        // megabytes per player for overlays and profiles a player without a window never shows.
        for (const char* script : {"load-stats-overlay", "load-osd-console", "load-auto-profiles"})
            mpv_set_option_string(h, script, "no");
        mpv_set_option_string(h, "osc", "no");
        // A station plays for hours and is never rewound: keep a few seconds ahead and nothing
        // behind, where mpv's defaults would let the cache grow by the stream's rate to 200 MB.
        mpv_set_option_string(h, "demuxer-max-bytes", "4MiB");
        mpv_set_option_string(h, "demuxer-max-back-bytes", "0");
        // Only the sound servers' own outputs, and only those that can reach something here
        // (AudioOutputs.h); with none of them working the player falls back to "null". mpv
        // would otherwise go on to probe jack, OpenAL and SDL, whose client libraries keep
        // process-wide state that is not safe when two players start at once (SDL's audio
        // driver table is zeroed by one player's failed start while another calls through it).
        mpv_set_option_string(h, "ao", audio_outputs_here().c_str());
        bool silent = audio_outputs_here() == "null";
        {
            std::lock_guard<std::mutex> g(route_m);
            if (!route_dir.empty()) {
                pcm_file_ = route_dir + "/" + name_ + ".wav";
                mpv_set_option_string(h, "ao", "pcm");
                mpv_set_option_string(h, "ao-pcm-file", pcm_file_.c_str());
                silent = false;
            }
        }
        if (mpv_initialize(h) < 0) {
            mpv_terminate_destroy(h);
            return;
        }
        if (silent) {
            // Nothing here can play sound: the player starts on the silent output.
            null_output_ = true;
            tell_silent_output();
        }
        int volume;
        {
            std::lock_guard<std::mutex> g(m_);
            volume = volume_;
            volume_pending_ = false;
        }
        double v = mpv_volume(volume);
        mpv_set_property(h, "volume", MPV_FORMAT_DOUBLE, &v);
        mpv_ = h;
        events_ = std::thread([this] { event_loop(); });
    });
}

bool MpvPlayer::available() {
    ensure();
    return mpv_ != nullptr;
}

void MpvPlayer::set_source(std::string source) {
    std::lock_guard<std::mutex> g(m_);
    source_ = std::move(source);
}

void MpvPlayer::play() {
    ensure();
    {
        std::lock_guard<std::mutex> g(m_);
        pending_ = {Request::Load, source_, ++generation_};
        if (!mpv_)
            ended_generation_ = generation_;
    }
    done_cv_.notify_all();
    if (mpv_)
        mpv_wakeup(mpv_);
}

void MpvPlayer::stop() {
    ensure();
    {
        std::lock_guard<std::mutex> g(m_);
        pending_ = {Request::Stop, {}, ++generation_};
        if (!mpv_)
            ended_generation_ = generation_;
    }
    done_cv_.notify_all();
    if (mpv_)
        mpv_wakeup(mpv_);
}

int MpvPlayer::volume() const {
    std::lock_guard<std::mutex> g(m_);
    return volume_;
}

void MpvPlayer::set_volume(int v) {
    adjust_volume([v](int) { return v; });
}

int MpvPlayer::adjust_volume(const std::function<int(int)>& step) {
    ensure();
    int now;
    {
        std::lock_guard<std::mutex> g(m_);
        volume_ = std::clamp(step(volume_), 0, 100);
        volume_pending_ = true;
        now = volume_;
    }
    if (mpv_)
        mpv_wakeup(mpv_);
    return now;
}

bool MpvPlayer::add_protocol(const char* protocol, void* user_data, OpenFn open) {
    ensure();
    if (!mpv_)
        return false;
    return mpv_stream_cb_add_ro(mpv_, protocol, user_data, open) >= 0;
}

bool MpvPlayer::wait_started(uint64_t after, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(wait_m_);
    return wait_cv_.wait_for(l, timeout, [&] { return started_.load() > after; });
}

bool MpvPlayer::wait_done(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> l(m_);
    const uint64_t asked = generation_;
    return done_cv_.wait_for(l, timeout, [&] { return ended_generation_ >= asked; });
}

void MpvPlayer::ended(uint64_t generation) {
    {
        std::lock_guard<std::mutex> g(m_);
        ended_generation_ = std::max(ended_generation_, generation);
    }
    done_cv_.notify_all();
}

void MpvPlayer::load(const std::string& source, uint64_t generation) {
    const char* cmd[] = {"loadfile", source.c_str(), "replace", nullptr};
    if (mpv_command(mpv_, cmd) < 0) {
        ended(generation);  // refused outright: nothing will play or end
        return;
    }
    ++loads_;
    entry_generation_[loads_] = generation;
    current_source_ = source;
}

void MpvPlayer::carry_out(const Request& r) {
    reconnect_at_.reset();  // a newer request overrides a planned reconnect
    if (r.kind == Request::Load) {
        load(r.source, r.generation);
    } else if (r.kind == Request::Stop) {
        const char* cmd[] = {"stop", nullptr};
        mpv_command(mpv_, cmd);
        ended(r.generation);
    }
}

void MpvPlayer::event_loop() {
    using clock = std::chrono::steady_clock;
    auto count = [this](std::atomic<uint64_t>& counter) {
        {
            std::lock_guard<std::mutex> g(wait_m_);
            ++counter;
        }
        wait_cv_.notify_all();
    };
    while (!quit_) {
        // What the callers asked for, taken under the lock and carried out without it.
        Request request;
        std::optional<int> volume;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> g(m_);
            request = std::exchange(pending_, Request{});
            if (volume_pending_)
                volume = volume_;
            volume_pending_ = false;
            generation = generation_;
        }
        if (request.kind != Request::None)
            carry_out(request);
        if (volume) {
            double v = mpv_volume(*volume);
            mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &v);
        }
        if (reconnect_at_ && clock::now() >= *reconnect_at_) {
            reconnect_at_.reset();
            if (reconnect_generation_ == generation && keep_ && keep_())
                load(current_source_, generation);
        }

        double timeout = -1;
        if (reconnect_at_) {
            auto left = std::chrono::duration<double>(*reconnect_at_ - clock::now()).count();
            timeout = std::max(left, 0.0);
        }
        // A caller's request interrupts this wait (mpv_wakeup), so nothing waits for the timeout.
        mpv_event* e = mpv_wait_event(mpv_, timeout);
        if (e->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (e->event_id == MPV_EVENT_START_FILE)
            count(started_);
        if (e->event_id != MPV_EVENT_END_FILE)
            continue;
        auto* end = static_cast<mpv_event_end_file*>(e->data);
        const auto entry = static_cast<uint64_t>(std::max<int64_t>(end->playlist_entry_id, 0));
        const auto it = entry_generation_.find(entry);
        const uint64_t of = it == entry_generation_.end() ? 0 : it->second;
        if (it != entry_generation_.end())
            entry_generation_.erase(it);
        if (end->reason == MPV_END_FILE_REASON_REDIRECT && end->playlist_insert_num_entries > 0) {
            // A folder or a playlist file became entries of their own, numbered from the same
            // count as our loads; they belong to the request that named them.
            const auto first = static_cast<uint64_t>(end->playlist_insert_id);
            const auto n = static_cast<uint64_t>(end->playlist_insert_num_entries);
            for (uint64_t k = 0; k < n; ++k)
                entry_generation_[first + k] = of;
            loads_ = std::max(loads_, first + n - 1);
            count(finished_);
            continue;
        }
        // Ends of replaced entries need no action beyond being counted.
        const bool current = entry == loads_;
        if (current && end->reason == MPV_END_FILE_REASON_ERROR &&
            end->error == MPV_ERROR_AO_INIT_FAILED && !null_output_) {
            // No sound device: play on silently, so that the program behaves the same.
            null_output_ = true;
            mpv_set_property_string(mpv_, "ao", "null");
            load(current_source_, of);
            tell_silent_output();
            continue;
        }
        if (current && end->reason == MPV_END_FILE_REASON_EOF && keep_ && keep_()) {
            reconnect_at_ = clock::now() + kReconnectPause;
            reconnect_generation_ = of;
        }
        // Counted before the end is published, so a caller of wait_done sees both.
        count(finished_);
        ended(of);
    }
}
