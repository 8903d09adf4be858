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

TarnwellPanel panel(Serial);

// The list has only a toggle event for the nav lights, so the switch says where the lights
// should be and the toggle fires while the simulator's lights disagree: also after they were
// switched elsewhere. A toggle can get lost on the way (the program throws away what comes
// while it renews its subscription); if the lights still disagree a second after it, it goes
// out again: longer than a toggle takes to show, so one that is merely slow is not doubled.
// A device of the sketch's own, run by the panel like the library's.
class NavSwitch : public TarnwellDevice {
public:
    NavSwitch(TarnwellPanel& panel, uint8_t pin) : TarnwellDevice(panel, kNavLights), pin_(pin) {}
    void begin() override { pinMode(pin_, INPUT_PULLUP); }
    void scan(uint32_t) override {
        if (switch_.update(digitalRead(pin_) == LOW, millis(), 20))
            firedAt_ = 0;  // a new position: act on the next read-back at once
    }
    void value(float v) override {
        lightsOn_ = v != 0;
        known_ = true;
    }
    bool action(TarnwellAction& next) override {
        if (!known_ || lightsOn_ == switch_.state ||
            (firedAt_ != 0 && millis() - firedAt_ < 1000))
            return false;
        next = {TarnwellCommand::Event, kToggleNav, 0};
        return true;
    }
    void sent(bool) override {
        firedAt_ = millis() | 1;
        known_ = false;  // read it back before judging again
    }

private:
    uint8_t pin_;
    tarnwell::Debouncer switch_;
    bool lightsOn_ = false, known_ = false;
    unsigned long firedAt_ = 0;
};

NavSwitch navSwitch(panel, 2);
TarnwellButton gearButton(panel, 3, kGearToggle);
TarnwellButton brakeButton(panel, 4, kParkingToggle);
TarnwellLed navLed(panel, 5, kNavLights);
TarnwellLed gearLed(panel, 6, kGearDown);
TarnwellLed brakeLed(panel, 7, kParkingBrake);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
