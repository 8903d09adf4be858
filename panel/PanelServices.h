#pragma once
// What a panel session reaches beyond its port, one small interface per part of the system. The
// window implements them over its lists, the simulator link and the players; tests over fakes.
// Every call comes from the session's receive thread, but for fire_event, set_variable and
// speak, which run on the session's workers.

#include <cstddef>
#include <cstdint>

namespace panel {

// The variables a panel polls, in list order.
class VariableSlots {
public:
    // Switches position i on and gives the word its slot holds. False when the list has no
    // position i; first says whether this poll switched it on.
    virtual bool poll(uint8_t i, uint16_t& word, bool& first) = 0;
    // Rebuilds the read subscription from the variables switched on.
    virtual void renew() = 0;

protected:
    ~VariableSlots() = default;
};

// The simulator's events and settable variables, by list position.
class SimulatorControls {
public:
    virtual size_t event_count() = 0;
    virtual size_t settable_count() = 0;
    // The parameter's bytes as the handshake read them; none for an event without parameter.
    virtual void fire_event(uint8_t id, const uint8_t* bytes, size_t size) = 0;
    virtual void set_variable(uint8_t id, const uint8_t* bytes, size_t size) = 0;

protected:
    ~SimulatorControls() = default;
};

// Sounds and voice.
class SoundControls {
public:
    virtual void play_sound(uint8_t k) = 0;  // says so on the console when there is none
    virtual void stop_sounds() = 0;
    virtual void sound_volume_up() = 0;
    virtual void sound_volume_down() = 0;
    virtual void set_sound_volume(int percent) = 0;

    virtual size_t phrase_count() = 0;
    virtual void speak(uint8_t id) = 0;  // blocks until the phrase was heard
    virtual void voice_volume_up() = 0;
    virtual void voice_volume_down() = 0;
    virtual void set_voice_volume(int percent) = 0;

protected:
    ~SoundControls() = default;
};

// The radio: its stations, the current one, scanning and volume.
class RadioControls {
public:
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void scan(bool on) = 0;
    virtual void volume_up() = 0;
    virtual void volume_down() = 0;
    virtual void play_current() = 0;
    // Plays station id and makes it the current one when the list holds it.
    virtual void select(uint8_t id) = 0;

protected:
    ~RadioControls() = default;
};

struct PanelServices {
    VariableSlots& variables;
    SimulatorControls& simulator;
    SoundControls& sounds;
    RadioControls& radio;
};

}  // namespace panel
