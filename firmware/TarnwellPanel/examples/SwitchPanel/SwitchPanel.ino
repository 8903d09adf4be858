// Switch panel: a toggle switch for the nav lights, push buttons for the gear and the parking
// brake, and an LED for each of the three. Lists: examples/SwitchPanel/ in Tarnwell's folder.
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   D2  toggle switch to GND          nav lights (closed = on)
//   D3  push button to GND            gear up/down
//   D4  push button to GND            parking brake
//   D5  LED + 220 ohm to GND          nav lights on
//   D6  LED + 220 ohm to GND          gear handle down
//   D7  LED + 220 ohm to GND          parking brake set
// The inputs use the board's pull-ups: no resistors needed there.

#include <TarnwellPanel.h>

// Positions in examples/SwitchPanel/variables.txt and events.txt.
const uint8_t kNavLights = 0, kGearDown = 1, kParkingBrake = 2;  // variables
const uint8_t kToggleNav = 0, kGearToggle = 1, kParkingToggle = 2;  // events

const uint8_t kNavSwitchPin = 2, kGearButtonPin = 3, kBrakeButtonPin = 4;
const uint8_t kLedPins[3] = {5, 6, 7};  // nav, gear, brake: in variable order

TarnwellPanel panel(Serial);

// An input that changes only after it has been steady for 20 ms (contacts bounce).
struct Debounced {
    uint8_t pin;
    bool state;
    bool raw;
    unsigned long since;
    bool changed() {
        const bool now = digitalRead(pin) == LOW;  // closed pulls the pin low
        if (now != raw) {
            raw = now;
            since = millis();
        }
        if (raw != state && millis() - since >= 20) {
            state = raw;
            return true;
        }
        return false;
    }
};

Debounced navSwitch = {kNavSwitchPin, false, false, 0};
Debounced gearButton = {kGearButtonPin, false, false, 0};
Debounced brakeButton = {kBrakeButtonPin, false, false, 0};

bool navLightsOn = false;  // as last read back from the simulator
bool navKnown = false;
bool navWanted = false;     // the switch's position, to be brought about
bool navPending = false;
bool navFired = false;      // a toggle went out for this position
unsigned long navFiredAt = 0;
// A toggle can get lost on the way (the program throws away what comes while it renews its
// subscription); if the lights still disagree this long after it, it goes out again. Longer
// than a toggle takes to show in the read-back, so one that is merely slow is not doubled.
const unsigned long kToggleRetryMs = 1000;

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    pinMode(kNavSwitchPin, INPUT_PULLUP);
    pinMode(kGearButtonPin, INPUT_PULLUP);
    pinMode(kBrakeButtonPin, INPUT_PULLUP);
    for (uint8_t pin : kLedPins)
        pinMode(pin, OUTPUT);
}

void loop() {
    // The switch says where the lights should be; the event only toggles them, so it fires
    // only when the simulator's state differs (also after the lights were switched elsewhere),
    // and again while a toggle has not shown after kToggleRetryMs.
    if (navSwitch.changed()) {
        navWanted = navSwitch.state;
        navPending = true;
        navFired = false;
    }
    if (gearButton.changed() && gearButton.state)
        panel.fireEvent(kGearToggle);
    if (brakeButton.changed() && brakeButton.state)
        panel.fireEvent(kParkingToggle);

    // One variable per turn keeps the inputs responsive.
    static uint8_t next = 0;
    const TarnwellReading r = panel.poll(next);
    if (r.answered) {
        const bool on = r.value != 0;
        digitalWrite(kLedPins[next], on ? HIGH : LOW);
        if (next == kNavLights) {
            navLightsOn = on;
            navKnown = true;
        }
    }
    next = (next + 1) % 3;

    if (navPending && navKnown) {
        if (navLightsOn == navWanted) {
            navPending = false;
        } else if (!navFired || millis() - navFiredAt >= kToggleRetryMs) {
            panel.fireEvent(kToggleNav);
            navFired = true;
            navFiredAt = millis();
        }
        navKnown = false;  // read it back before judging again
    }
}
