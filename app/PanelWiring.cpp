#include "app/PanelWiring.h"

#include "app/Console.h"
#include "app/Form1.h"
#include "media/Radio.h"
#include "media/SimSound.h"
#include "media/SimSpeak.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"

bool PanelWiring::poll(uint8_t i, uint16_t& word, bool& first) {
    auto r = form_.SimRecs.at(i);
    if (!r)
        return false;
    first = !r->active.exchange(true);
    word = r->get_data();
    return true;
}

void PanelWiring::renew() {
    form_.update_SimVarGetsubscription();
}

size_t PanelWiring::event_count() {
    return form_.SimEvents.size();
}

size_t PanelWiring::settable_count() {
    return form_.SimRecSet.size();
}

void PanelWiring::fire_event(uint8_t id, const uint8_t* bytes, size_t size) {
    auto event = form_.SimEvents.at(id);
    if (!event)
        return;
    if (bytes)
        event->fire(bytes, static_cast<uint8_t>(size));
    else
        event->fire(0.0f);
}

void PanelWiring::set_variable(uint8_t id, const uint8_t* bytes, size_t size) {
    if (auto var = form_.SimRecSet.at(id))
        var->fire(bytes, static_cast<uint8_t>(size));
}

void PanelWiring::play_sound(uint8_t k) {
    if (auto sound = form_.SimSoundFiles.at(k)) {
        console::write("SimSound");
        sound->Play();
    } else {
        console::write("SimSound id out of range");
    }
}

void PanelWiring::stop_sounds() {
    SimSound::Stop();
}
void PanelWiring::sound_volume_up() {
    SimSound::VolumeUp();
}
void PanelWiring::sound_volume_down() {
    SimSound::VolumeDown();
}
void PanelWiring::set_sound_volume(int percent) {
    SimSound::setvolume(percent);
}

size_t PanelWiring::phrase_count() {
    return form_.SimVoice.size();
}
void PanelWiring::speak(uint8_t id) {
    if (auto phrase = form_.SimVoice.at(id))
        phrase->speak();
}
void PanelWiring::voice_volume_up() {
    SimSpeak::Volume_Up();
}
void PanelWiring::voice_volume_down() {
    SimSpeak::Volume_Down();
}
void PanelWiring::set_voice_volume(int percent) {
    switch (percent) {
        case 25:
            return SimSpeak::Volume_25();
        case 50:
            return SimSpeak::Volume_50();
        case 75:
            return SimSpeak::Volume_75();
        default:
            return SimSpeak::Volume_100();
    }
}

void PanelWiring::stop() {
    form_.radio->stop();
}
void PanelWiring::next() {
    form_.radio->next();
}
void PanelWiring::previous() {
    form_.radio->previous();
}
void PanelWiring::scan(bool on) {
    form_.radio->scan(on);
}
void PanelWiring::volume_up() {
    form_.radio->volume_up();
}
void PanelWiring::volume_down() {
    form_.radio->volume_down();
}
void PanelWiring::play_current() {
    form_.radio->play_current();
}
void PanelWiring::select(uint8_t id) {
    form_.radio->select(id);
}
