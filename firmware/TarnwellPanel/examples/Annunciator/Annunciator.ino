// Annunciator and altimeter setting: a warning light with a chime and a spoken phrase when the
// gear is up close to the ground, a button that silences the chime, and two buttons that set
// the altimeter (Kohlsman) setting, shown back on an LED that lights at standard pressure.
// Lists: examples/Annunciator/ (variables, events, phrases) and the sound folder
// examples/sounds/ in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega):
//   D2  push button to GND   silence the chime
//   D3  push button to GND   altimeter setting +0.01 inHg
//   D4  push button to GND   altimeter setting -0.01 inHg
//   D5  LED + 220 ohm        GEAR warning (blinks while the warning stands)
//   D6  LED + 220 ohm        altimeter at standard (29.92 inHg)

#include <TarnwellPanel.h>

// Variables (examples/Annunciator/variables.txt), settable variable 0 (the list's third line,
// marked settable), phrase 0 and sound 0 (the first file of the sound folder).
const uint8_t kGearDown = 0, kHeightAboveGround = 1, kKohlsman = 2;
const uint8_t kSetKohlsman = 0;
const uint8_t kPhraseCheckGear = 0;
const uint8_t kChime = 0;

const uint8_t kSilencePin = 2, kBaroUpPin = 3, kBaroDownPin = 4;
const uint8_t kWarningLed = 5, kStandardLed = 6;

TarnwellPanel panel(Serial);

bool gearDown = true;
float heightFt = 0;
long setting = 0;  // the altimeter setting in hundredths of inHg, 0 until read back
unsigned long steppedAt = 0;
bool warning = false;
bool silenced = false;
bool wasDown[3] = {false, false, false};
unsigned long changedAt[3] = {0, 0, 0};

bool pressed(uint8_t index, uint8_t pin) {
    const bool down = digitalRead(pin) == LOW;
    if (down == wasDown[index] || millis() - changedAt[index] < 20)
        return false;
    wasDown[index] = down;
    changedAt[index] = millis();
    return down;
}

// Below 100 the value word keeps the fraction in steps of 0.016 and rounds down: the word for
// 29.92 reads 29.912, the one for 29.93 reads 29.928. A read-back v stands for [v, v + 0.016).
void readBack(float v) {
    digitalWrite(kStandardLed, v <= 29.92f && v + 0.016f > 29.92f ? HIGH : LOW);
    const long seen = static_cast<long>(v * 100 + 0.8f + 0.5f);  // the middle of the step
    // Start from the read-back, and follow it when the setting was changed elsewhere.
    if (setting == 0 || (labs(seen - setting) > 1 && millis() - steppedAt > 2000))
        setting = seen;
}

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    pinMode(kSilencePin, INPUT_PULLUP);
    pinMode(kBaroUpPin, INPUT_PULLUP);
    pinMode(kBaroDownPin, INPUT_PULLUP);
    pinMode(kWarningLed, OUTPUT);
    pinMode(kStandardLed, OUTPUT);
}

void loop() {
    if (pressed(0, kSilencePin) && warning) {
        panel.soundControl(tarnwell::kSoundStop);
        silenced = true;
    }
    if (setting > 0) {
        int step = 0;
        if (pressed(1, kBaroUpPin))
            step = 1;
        if (pressed(2, kBaroDownPin))
            step = -1;
        if (step != 0 &&
            panel.setVariable(kSetKohlsman, (setting + step) / 100.0f) == TarnwellResult::Done) {
            setting += step;
            steppedAt = millis();
        }
    }

    static uint8_t next = 0;
    const TarnwellReading r = panel.poll(next);
    if (r.answered) {
        if (next == kGearDown)
            gearDown = r.value != 0;
        else if (next == kHeightAboveGround)
            heightFt = r.value;
        else if (r.value > 0)
            readBack(r.value);
    }
    next = (next + 1) % 3;

    // Gear up below 1000 ft: chime and phrase once, light until the gear is down or higher up.
    const bool now = !gearDown && heightFt < 1000;
    if (now && !warning) {
        panel.playSound(kChime);
        panel.speak(kPhraseCheckGear);
        silenced = false;
    }
    warning = now;
    const bool blinkOn = (millis() / 250) % 2 == 0;
    digitalWrite(kWarningLed, warning && (silenced || blinkOn) ? HIGH : LOW);
}
