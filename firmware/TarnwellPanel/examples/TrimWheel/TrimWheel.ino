// Trim wheel: a potentiometer sets the elevator trim, and an LED shows when the trim the
// simulator reports is near neutral (take-off trim). Beside it a flap selector, a rotary
// switch with one event per position.
// Lists: examples/TrimWheel/ (variables.txt, its one line settable; events.txt) in Tarnwell's
// folder.
//
// Wiring (Uno, Nano or Mega; the same pin numbers on each):
//   A0  potentiometer wiper (10 k; its ends to 5 V and GND): full nose down to full nose up
//   D5  LED + 220 ohm to GND   lit while the trim is within 1 degree of neutral
//   D6, D7, D8, D9  flap selector positions UP, 1, 2, FULL (its common to GND)

#include <TarnwellPanel.h>

const uint8_t kTrim = 0;     // variable 0: ELEVATOR TRIM POSITION, degrees
const uint8_t kSetTrim = 0;  // settable variable 0: the same line, marked settable

TarnwellPanel panel(Serial);
// -20 to +20 degrees over the wheel's travel; a new value once it moved 4 counts of 1023.
TarnwellAnalog wheel(panel, A0, TarnwellAnalog::SetVariable, kSetTrim, -20, 20, 4);
TarnwellLed neutral(panel, 5, kTrim, TarnwellWhen::Between, -1, 1);
const uint8_t kFlapPins[4] = {6, 7, 8, 9};
const uint8_t kFlapEvents[4] = {0, 1, 2, 3};  // FLAPS_UP, FLAPS_1, FLAPS_2, FLAPS_DOWN
TarnwellSelector flaps(panel, kFlapPins, kFlapEvents, 4);

void setup() {
    Serial.begin(tarnwell::kBaudRate);
    panel.begin();
}

void loop() {
    panel.update();
}
