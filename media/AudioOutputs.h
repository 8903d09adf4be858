#pragma once
// Which of mpv's audio outputs can reach anything on this machine, worked out once per process
// from what a sound server or a sound card leaves in the file system, before any player starts.
//
// Without this every player probed the sound servers' client libraries itself: on a machine
// with no sound server (CI, a headless box) each player started libpulse's threads only to
// fail, and players started at once did it side by side, where libpulse's own hand-over
// between its threads is invisible to ThreadSanitizer and reported as a race. An output that
// cannot work is now never tried; with none left the players play silently ("null").

#include <string>

struct AudioPlaces {
    std::string runtime_dir;      // $XDG_RUNTIME_DIR
    std::string home;             // $HOME
    std::string pulse_server;     // $PULSE_SERVER
    std::string pulse_runtime;    // $PULSE_RUNTIME_PATH
    std::string pipewire_remote;  // $PIPEWIRE_REMOTE
    std::string dev_snd = "/dev/snd";
    std::string etc = "/etc";
};

// The places of this process (the environment and the real /dev/snd and /etc).
AudioPlaces audio_places_here();

// mpv's "ao" list for those places: "pulse", "pipewire" and "alsa" in that order, each only when
// its server's socket, a configuration routing it elsewhere, or a playback device is there;
// "null" when none is.
std::string audio_outputs(const AudioPlaces& places);

// audio_outputs(audio_places_here()), worked out on the first call.
const std::string& audio_outputs_here();
