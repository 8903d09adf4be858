#include "media/AudioOutputs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool there(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// A playback device of a sound card: /dev/snd/pcmC<card>D<device>p.
bool playback_device(const std::string& dev_snd) {
    std::error_code ec;
    for (fs::directory_iterator it(dev_snd, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (n.rfind("pcmC", 0) == 0 && !n.empty() && n.back() == 'p')
            return true;
    }
    return false;
}

}  // namespace

AudioPlaces audio_places_here() {
    AudioPlaces p;
    p.runtime_dir = env("XDG_RUNTIME_DIR");
    p.home = env("HOME");
    p.pulse_server = env("PULSE_SERVER");
    p.pulse_runtime = env("PULSE_RUNTIME_PATH");
    p.pipewire_remote = env("PIPEWIRE_REMOTE");
    return p;
}

std::string audio_outputs(const AudioPlaces& p) {
    std::string out;
    auto add = [&](const char* ao) { out += (out.empty() ? "" : ",") + std::string(ao); };
    // PulseAudio, or PipeWire's pulse server, which listens on the same socket.
    const bool runtime = !p.runtime_dir.empty();
    if (!p.pulse_server.empty() || there(p.pulse_runtime + "/native") ||
        (runtime && there(p.runtime_dir + "/pulse/native")) || there("/var/run/pulse/native"))
        add("pulse");
    if (!p.pipewire_remote.empty() || (runtime && there(p.runtime_dir + "/pipewire-0")))
        add("pipewire");
    // ALSA: a card's playback device, or a configuration that may send it elsewhere.
    if (playback_device(p.dev_snd) || there(p.etc + "/asound.conf") ||
        (!p.home.empty() && there(p.home + "/.asoundrc")))
        add("alsa");
    return out.empty() ? "null" : out;
}

const std::string& audio_outputs_here() {
    static const std::string outputs = audio_outputs(audio_places_here());
    return outputs;
}
