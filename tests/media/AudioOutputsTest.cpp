// Which audio outputs a player tries, from what the machine has: an output that cannot reach
// anything is never probed (on a machine without a sound server each player used to start
// libpulse's threads only to fail, side by side with the other players).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/AudioOutputs.h"

namespace fs = std::filesystem;

TEST(AudioOutputs, OnlyWhatCanReachSomething) {
    const fs::path root = fs::current_path() / ("audio-" + std::to_string(::getpid()));
    struct Row {
        const char* what;
        std::vector<std::string> files;  // made under root
        std::string pulse_server;
        const char* outputs;
    } rows[] = {
        {"nothing: a headless machine", {}, "", "null"},
        {"a capture device only", {"snd/pcmC0D0c", "snd/controlC0"}, "", "null"},
        {"a sound card", {"snd/pcmC0D0p"}, "", "alsa"},
        {"PulseAudio (or PipeWire's pulse server)", {"run/pulse/native"}, "", "pulse"},
        {"a remote PulseAudio", {}, "tcp:studio", "pulse"},
        {"PipeWire", {"run/pipewire-0", "run/pulse/native"}, "", "pulse,pipewire"},
        {"ALSA sent elsewhere by its configuration", {"etc/asound.conf"}, "", "alsa"},
        {"a user's ALSA configuration", {"home/.asoundrc"}, "", "alsa"},
        {"everything",
         {"run/pulse/native", "run/pipewire-0", "snd/pcmC1D3p"},
         "",
         "pulse,pipewire,alsa"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(root);
        for (const char* d : {"run", "snd", "etc", "home"})
            fs::create_directories(root / d);
        for (const std::string& f : r.files) {
            fs::create_directories((root / f).parent_path());
            std::ofstream(root / f) << "";
        }
        AudioPlaces places;
        places.runtime_dir = (root / "run").string();
        places.home = (root / "home").string();
        places.dev_snd = (root / "snd").string();
        places.etc = (root / "etc").string();
        places.pulse_server = r.pulse_server;
        EXPECT_EQ(audio_outputs(places), r.outputs);
    }
    fs::remove_all(root);
}
